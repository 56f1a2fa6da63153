# poll SECONDS WHAT COMMAND...: runs COMMAND every tenth of a second until it
# succeeds, for at most SECONDS of wall time, and says how long WHAT took. The
# limit is time, not tries: on a loaded machine each try itself takes longer.
poll() {
  local limit=$1 what=$2
  shift 2
  local start=$SECONDS
  until "$@"; do
    if ((SECONDS - start >= limit)); then
      echo "gave up waiting for $what after $limit s"
      return 1
    fi
    sleep 0.1
  done
  echo "$what after $((SECONDS - start)) s"
}

#!/usr/bin/env bash
# The README's command for several machines, run as the README shows it (only
# the host names are the test's own) over two machines that are two throwaway
# accounts reached by ssh on 127.0.0.1, through an sshd of the test's own.
# Every result must come back, byte-identical to one local run of the same
# zelvane command, and the accounts' home folders must hold afterwards exactly
# what they held before.
#   many_machines_test.sh CMAKE BUILD_DIR README WRITE_PHOTO WORK_DIR
# Needs root (to add the accounts and run sshd); skipped otherwise (status 77).
# Nothing of the system's is changed but the two accounts, removed at the end,
# and /run/sshd, the empty folder every sshd needs, made when it is missing and
# left in place (another sshd, or this test run twice at once, may use it).
set -euo pipefail
# One order of photos/*.jpg whatever the locale, so the jobs meet as below.
export LC_ALL=C
cmake_command=$1 build_dir=$2 readme=$3 write_photo=$4 work=$5

say() { echo "many_machines_test: [${SECONDS}s] $*"; }
fail() {
  echo "many_machines_test: [${SECONDS}s] FAILED: $*" >&2
  exit 1
}
if [ "$(id -u)" -ne 0 ]; then
  say "SKIPPED: needs root, to add two throwaway accounts and start an sshd on 127.0.0.1"
  exit 77
fi
sshd=/usr/sbin/sshd
for tool in $sshd ssh ssh-keygen rsync parallel cjpeg perl useradd userdel; do
  command -v "$tool" >/dev/null || fail "$tool is missing (scripts/setup installs it)"
done

rm -rf "$work"
mkdir -p "$work"
log=$work/sshd.log
# The accounts must read the installed program and own their homes, wherever
# the build lies (a build under /root is closed to them): both go in a folder
# of their own under the temporary folder, open for reading.
scratch=$(mktemp -d "${TMPDIR:-/tmp}/zelvane-machines.XXXXXX")
chmod 755 "$scratch"
prefix=$scratch/prefix
accounts=()
sshd_pid=""

# Each account's processes end before the account goes: the remote jobs are
# children of this test's sshd, so none outlives it in the normal case.
remove_account() {
  local user=$1 pids
  mapfile -t pids < <(ps -o pid= -u "$user" 2>/dev/null | tr -d ' ')
  [ ${#pids[@]} -eq 0 ] || kill -KILL "${pids[@]}" 2>/dev/null || true
  userdel -r -f "$user" 2>/dev/null || userdel -f "$user" 2>/dev/null || true
}
clean_up() {
  local status=$?
  if [ -n "$sshd_pid" ]; then
    kill "$sshd_pid" 2>/dev/null || true
    wait "$sshd_pid" 2>/dev/null || true
  fi
  for user in "${accounts[@]}"; do remove_account "$user"; done
  rm -rf "$scratch"
  if [ "$status" -ne 0 ] && [ "$status" -ne 77 ] && [ -f "$log" ]; then
    echo "--- the last lines of $log" >&2
    tail -n 30 "$log" >&2
  fi
  exit "$status"
}
trap clean_up EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# Accounts of an earlier run that was killed outright (its test process is
# gone) are removed first: their comment names the run's process.
marker="zelvane many-machines test"
while IFS=: read -r user _ _ _ comment _; do
  if [[ "$comment" == "$marker "* ]] && ! kill -0 "${comment##* }" 2>/dev/null; then
    say "removing the account $user of an earlier run"
    remove_account "$user"
  fi
done </etc/passwd

# The program installed as `make install` installs it, whole.
"$cmake_command" --install "$build_dir" --prefix "$prefix" >"$work/install.log"
chmod -R a+rX "$prefix"
[ -x "$prefix/bin/zelvane" ] || fail "cmake --install put no bin/zelvane in $prefix"

# Two machines: two accounts with a key each, and the program on their PATH.
# The PATH goes in ~/.ssh/environment (sshd reads it for every session, this
# sshd allows PATH there): a command run by ssh starts no login shell, and
# Debian's ~/.bashrc returns at once when the shell is not interactive.
hosts=(machine1 machine2)
users=()
for host in "${hosts[@]}"; do
  user=""
  for _ in 1 2 3 4 5; do
    candidate="zt$$-$RANDOM-${host: -1}"
    if ! getent passwd "$candidate" >/dev/null; then
      user=$candidate
      break
    fi
  done
  [ -n "$user" ] || fail "found no free account name"
  home=$scratch/home/$user
  mkdir -p "$scratch/home"
  # "*" rather than the default "!": sshd without PAM refuses a locked account.
  useradd --create-home --home-dir "$home" --shell /bin/bash --password '*' \
    --comment "$marker $$" "$user"
  accounts+=("$user")
  users+=("$user")
  ssh-keygen -q -t ed25519 -N '' -C "$user" -f "$work/key-$host"
  install -d -m 700 -o "$user" -g "$user" "$home/.ssh"
  install -m 600 -o "$user" -g "$user" "$work/key-$host.pub" "$home/.ssh/authorized_keys"
  echo "PATH=$prefix/bin:/usr/local/bin:/usr/bin:/bin" >"$home/.ssh/environment"
  chown "$user:$user" "$home/.ssh/environment"
  chmod 600 "$home/.ssh/environment"
done

# sshd on a free port of 127.0.0.1, with a host key and a configuration of its
# own, in the foreground, logging to the test's folder. A port another program
# holds makes it stop at once; then another port is tried.
ssh-keygen -q -t ed25519 -N '' -f "$work/host_key"
[ -d /run/sshd ] || install -d -m 755 /run/sshd
port=""
for _ in $(seq 1 20); do
  candidate=$((20000 + RANDOM % 40000))
  cat >"$work/sshd_config" <<EOF
ListenAddress 127.0.0.1
Port $candidate
HostKey $work/host_key
PidFile none
AllowUsers ${users[*]}
AuthorizedKeysFile .ssh/authorized_keys
PubkeyAuthentication yes
PasswordAuthentication no
KbdInteractiveAuthentication no
UsePAM no
PermitRootLogin no
PermitUserEnvironment PATH
X11Forwarding no
PrintMotd no
PrintLastLog no
MaxStartups 200
LogLevel VERBOSE
EOF
  "$sshd" -t -f "$work/sshd_config" || fail "sshd refuses the configuration $work/sshd_config"
  : >"$log"
  "$sshd" -D -f "$work/sshd_config" -E "$log" </dev/null &
  sshd_pid=$!
  for i in $(seq 1 200); do
    grep -q "Server listening on 127.0.0.1 port $candidate" "$log" && break
    kill -0 "$sshd_pid" 2>/dev/null || break
    sleep 0.05
  done
  if grep -q "Server listening on 127.0.0.1 port $candidate" "$log"; then
    port=$candidate
    break
  fi
  kill "$sshd_pid" 2>/dev/null || true
  wait "$sshd_pid" 2>/dev/null || true
  sshd_pid=""
done
[ -n "$port" ] || fail "sshd would not listen on any port tried"
say "sshd $sshd_pid listens on 127.0.0.1 port $port; accounts ${users[*]}"

# The client's side: the two host names, their accounts and keys, and the
# server's key known in advance, so that nothing is asked or learnt.
echo "[127.0.0.1]:$port $(cut -d' ' -f1,2 "$work/host_key.pub")" >"$work/known_hosts"
{
  for i in 0 1; do
    echo "Host ${hosts[$i]}"
    echo "  User ${users[$i]}"
    echo "  IdentityFile $work/key-${hosts[$i]}"
  done
  cat <<EOF
Host *
  HostName 127.0.0.1
  Port $port
  IdentitiesOnly yes
  BatchMode yes
  StrictHostKeyChecking yes
  UserKnownHostsFile $work/known_hosts
  GlobalKnownHostsFile /dev/null
  CheckHostIP no
  ControlMaster no
  LogLevel ERROR
EOF
} >"$work/ssh_config"
# Only the README's command decides how parallel and rsync behave.
unset PARALLEL PARALLEL_RSYNC_OPTS RSYNC_OLD_ARGS RSYNC_PROTECT_ARGS RSYNC_RSH
# GNU parallel takes its ssh command from the environment, so the README's
# command runs unchanged; parallel's own files go in the test's folder.
export PARALLEL_SSH="ssh -F $work/ssh_config"
export HOME=$work/local-home TMPDIR=$scratch
mkdir -p "$HOME"
for i in 0 1; do
  # shellcheck disable=SC2016 # expanded by the account's shell
  seen=$($PARALLEL_SSH "${hosts[$i]}" 'echo "$(id -un) $(command -v zelvane)"' </dev/null) ||
    fail "ssh ${hosts[$i]} does not log in"
  [ "$seen" = "${users[$i]} $prefix/bin/zelvane" ] ||
    fail "ssh ${hosts[$i]} runs as '${seen% *}' and finds zelvane at '${seen#* }'"
done

# The README's command (the first indented line that runs parallel, with the
# environment it sets), its lines joined as the shell joins them.
command=$(awk '
  /^    ([A-Z_]+=[^ ]* )*parallel / { taking = 1 }
  taking {
    line = $0; sub(/^ +/, "", line); joined = joined line
    if (joined !~ /\\$/) exit
    sub(/\\$/, "", joined)
  }
  END { print joined }' "$readme")
[ -n "$command" ] || fail "$readme shows no command that starts with parallel"
say "the README's command: $command"
sshlogin='--sshlogin ([^ ]+)'
[[ "$command" =~ $sshlogin ]] || fail "the README's command names its machines without --sshlogin"
command=${command/"${BASH_REMATCH[0]}"/--sshlogin ${hosts[0]},${hosts[1]}}
zelvane_part='(zelvane .*) \{\} ::: (.*)$'
[[ "$command" =~ $zelvane_part ]] || fail "the README's command does not end with zelvane ... {} ::: FILES"
local_command="${BASH_REMATCH[1]} ${BASH_REMATCH[2]}"
out_option='--out ([^ ]+)'
[[ "$command" =~ $out_option ]] || fail "the README's command has no --out"
out=${BASH_REMATCH[1]}

# Five photos as cameras and phones write them, of 3 to 24 megapixels, under
# names such as the README's photos/*.jpg finds, one with blanks, one that
# starts with a dash. Sizes that differ make the jobs of a machine end at
# different times, as in real use: one job cleans up while another is still
# reading its photo.
mkdir -p "$work/remote/photos" "$work/local/photos"
names=("-crop.jpg" "DSC00017.jpg" "Elephants.jpg" "IMG_2041.jpg" "harbour at dusk.jpg")
sizes=("4608x3456" "2000x1500" "4000x3000" "5640x3172" "6000x4000")
drawing=()
for i in "${!names[@]}"; do
  progressive=()
  [ $((i % 2)) -eq 0 ] || progressive=(-progressive)
  "$write_photo" "${sizes[$i]%x*}" "${sizes[$i]#*x}" $((i + 7)) |
    cjpeg -quality 90 "${progressive[@]}" >"$work/remote/photos/${names[$i]}" &
  drawing+=($!)
done
for pid in "${drawing[@]}"; do wait "$pid" || fail "a photo could not be drawn"; done
cp "$work/remote/photos/"*.jpg "$work/local/photos/"

snapshot() { # what a home folder holds: names, kinds, and the sizes of files
  (cd "$1" && find . -type d -printf '%p/\n' -o -printf '%p %s\n' | LC_ALL=C sort)
}
for user in "${users[@]}"; do snapshot "$scratch/home/$user" >"$work/home-before-$user"; done

say "local run: $local_command"
(cd "$work/local" && PATH=$prefix/bin:$PATH bash -c "$local_command" </dev/null) ||
  fail "the local run exits with status $?"
say "run over ssh: $command"
status=0
(cd "$work/remote" && bash -c "$command" </dev/null >"$work/parallel.out" 2>"$work/parallel.err") || status=$?
cat "$work/parallel.out" "$work/parallel.err"
[ "$status" -eq 0 ] || fail "the README's command exits with status $status"

expected=$(cd "$work/local/$out" && ls -A)
returned=$(cd "$work/remote/$out" 2>/dev/null && ls -A) || true
[ "$(echo "$expected" | wc -l)" -eq ${#names[@]} ] || fail "the local run wrote: $expected"
[ "$returned" = "$expected" ] || fail "returned: [$returned]; one local run writes: [$expected]"
while IFS= read -r name; do
  cmp "$work/local/$out/$name" "$work/remote/$out/$name" || fail "$name differs from the local run's"
done <<<"$expected"
for user in "${users[@]}"; do
  snapshot "$scratch/home/$user" >"$work/home-after-$user"
  diff "$work/home-before-$user" "$work/home-after-$user" >&2 || fail "the run leaves files in $user's home"
done
say "all ${#names[@]} results came back as one local run writes them; both homes are as they were"

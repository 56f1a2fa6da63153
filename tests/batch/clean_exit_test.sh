#!/usr/bin/env bash
# The release program, where no sanitizer holds freed memory back, ends a
# batch that refused a file that is no picture as it ends any other: status 1
# and the summary on standard output, here a pipe. The refusal names the
# formats of Qt's readers, so their module is opened for it on the main
# thread and put away in order at exit.
#   clean_exit_test.sh PROGRAM WORKDIR
set -u
program=$1
work=$2
fail() { echo "FAIL: $*" >&2; exit 1; }
rm -rf "$work" && mkdir -p "$work" && cd "$work" || fail "no work folder $work"

echo "a note" >notes.txt
: >empty.jpg
# A small photo of our own readers' format beside them.
{ printf 'P6\n16 16\n255\n'; head -c 768 /dev/zero | tr '\0' '\200'; } | cjpeg -quality 90 >gray.jpg ||
  fail "cjpeg could not write gray.jpg"

# inputs | what the summary says
cases=(
  "notes.txt|0 written, 0 refused, 1 failed"
  "empty.jpg|0 written, 0 refused, 1 failed"
  "gray.jpg notes.txt|1 written, 0 refused, 1 failed"
)
for row in "${cases[@]}"; do
  inputs=${row%%|*}
  summary=${row#*|}
  rm -rf out
  # shellcheck disable=SC2086  # the inputs are words
  out=$("$program" --keep red --out out $inputs 2>err.txt)
  status=$?
  [ "$status" = 1 ] || fail "$inputs: exit status $status, standard error: $(cat err.txt)"
  grep -qF "$summary" <<<"$out" || fail "$inputs: summary '$out', not '$summary'"
  grep -q "it is not a picture Zelvane reads (BMP, JPEG, PNG" err.txt || fail "$inputs: $(cat err.txt)"
  echo "$inputs: $summary"
done
echo PASS

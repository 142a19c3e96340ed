#!/bin/sh
# The orvane_town program as a user meets it: a wrong command line gives one line on standard error and
# exit status 2, an output that cannot be written one line and exit status 1, and neither leaves an
# output file; accepted command lines write the same town to a file or to standard output.
# Usage: command_line_test.sh ORVANE_TOWN SCRATCH_DIR
town=$1
dir=$2
rm -rf "$dir" && mkdir -p "$dir" && cd "$dir" || exit 1
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# refused STATUS ARGUMENT...
refused() {
  expected=$1
  shift
  "$town" "$@" >out.txt 2>err.txt
  status=$?
  [ "$status" -eq "$expected" ] || fail "$* exited with $status, not $expected"
  [ ! -s out.txt ] || fail "$* wrote to standard output"
  [ "$(wc -l <err.txt)" -eq 1 ] || fail "$* did not write exactly one line to standard error: $(cat err.txt)"
  grep -q '^orvane_town: ' err.txt || fail "$* message does not name the program: $(cat err.txt)"
  [ ! -e pop.dat ] || fail "$* created pop.dat"
  rm -f pop.dat
}

usage_refused() {
  refused 2 "$@"
  grep -q ' (see orvane_town --help)$' err.txt || fail "$* usage error does not point at --help: $(cat err.txt)"
}
usage_refused --households 0
usage_refused --households -3
usage_refused --households ten
usage_refused --households
usage_refused --seed x
usage_refused --unknown
usage_refused stray
usage_refused --seed 1 --seed 2
usage_refused --output=
refused 1 --households 10 --output no/such/dir/pop.dat

# Places that cannot take the town are refused before it is generated, and nothing is removed.
refused 1 --households 10 --output .
refused 1 --households 10 --output /dev/null
[ -c /dev/null ] || fail "/dev/null is gone"
mkdir sub && echo "kept" >sub/pop.dat
mkfifo sub/fifo.dat && refused 1 --households 10 --output sub/fifo.dat
[ -p sub/fifo.dat ] || fail "the pipe given as --output is gone"
"$town" --households 10 --output no/such/dir/pop.dat 2>err.txt
grep -q 'No such file or directory' err.txt || fail "a missing directory is refused without its reason: $(cat err.txt)"
# A write that fails (here over a file-size limit) leaves the earlier file as it was, and no temporary file.
(ulimit -f 1 && "$town" --households 4000 --output sub/pop.dat 2>err.txt) && fail "a write over the limit succeeded"
[ "$(cat sub/pop.dat)" = "kept" ] || fail "a failed write changed or removed the earlier file"
[ "$(ls sub | wc -l)" -eq 2 ] || fail "a failed write left a temporary file: $(ls sub)"
# A successful write replaces the file and keeps its permissions.
chmod 600 sub/pop.dat
"$town" --households 10 --output sub/pop.dat || fail "replacing sub/pop.dat failed"
[ "$(head -n 1 sub/pop.dat)" = "10" ] || fail "sub/pop.dat was not replaced"
[ "$(stat -c %a sub/pop.dat)" = "600" ] || fail "the replaced file lost its permissions"

"$town" --help >help.txt 2>err.txt || fail "--help failed"
grep -q 'household' help.txt || fail "--help does not describe the town"
grep -q '^Exit status:' help.txt || fail "--help has no exit statuses"
[ ! -s err.txt ] || fail "--help wrote to standard error"
"$town" -h >h.txt && cmp -s h.txt help.txt || fail "-h and --help differ"
"$town" --version >version.txt || fail "--version failed"
grep -q '^orvane_town [0-9]' version.txt || fail "--version says $(cat version.txt)"

"$town" --households 300 --seed 5 || fail "writing pop.dat failed"
"$town" --households 300 --seed 5 --output - >stdout.dat || fail "writing to standard output failed"
cmp -s pop.dat stdout.dat || fail "pop.dat and standard output differ"
[ "$(head -n 1 pop.dat)" = "300" ] || fail "first line is not the household count"

[ "$failures" -eq 0 ] || exit 1
echo "all command-line checks passed"

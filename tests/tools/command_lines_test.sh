#!/bin/sh
# One command-line convention in all five programs: -h and --help print a help that ends with the exit
# statuses, --version prints the same version everywhere, and each kind of wrong command line is one
# line on standard error in one wording, with exit status 2, and nothing written.
# Usage: command_lines_test.sh SCRATCH_DIR PROGRAM...
dir=$1
shift
rm -rf "$dir" && mkdir -p "$dir" && cd "$dir" || exit 1
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

versions=
for program in "$@"; do
  name=$(basename "$program")
  "$program" --help >help.txt 2>err.txt || fail "$name --help exited with $?"
  [ ! -s err.txt ] || fail "$name --help wrote to standard error: $(cat err.txt)"
  head -n 1 help.txt | grep -q "^Usage: $name" || fail "$name --help does not start with its usage line"
  grep -q '^Exit status:$' help.txt || fail "$name --help has no Exit status section"
  grep -q '^  2  *a wrong command line' help.txt || fail "$name --help does not list exit status 2"
  "$program" -h >h.txt 2>/dev/null && cmp -s h.txt help.txt || fail "$name -h differs from --help"
  "$program" --help >/dev/full 2>err.txt
  [ $? -eq 1 ] || fail "$name --help into a full device did not exit 1"
  "$program" --version >version.txt 2>/dev/null || fail "$name --version exited with $?"
  versions="$versions $(sed "s/^$name //" version.txt)"

  # refused MESSAGE ARGUMENT...: exit status 2, the one line, nothing on standard output, nothing created.
  refused() {
    message=$1
    shift
    mkdir -p work && cd work || exit 1
    "$program" "$@" >../out.txt 2>../err.txt
    status=$?
    cd .. || exit 1
    [ "$status" -eq 2 ] || fail "$name $* exited with $status, not 2: $(cat err.txt)"
    [ ! -s out.txt ] || fail "$name $* wrote to standard output"
    printf '%s: %s (see %s --help)\n' "$name" "$message" "$name" >expected.txt
    cmp -s expected.txt err.txt || fail "$name $* said: $(cat err.txt) (expected: $(cat expected.txt))"
    [ -z "$(ls -A work)" ] || fail "$name $* wrote $(ls -A work)"
    rm -rf work
  }
  refused 'unknown option "--no-such-option"' --no-such-option
  refused 'unknown option "--no-such-option"' --no-such-option=1
  refused 'unknown option "-Z"' -Z
done

# The value of each program's own options, and its operands.
bas=$1 itv=$2 town=$3 plot=$4 sweep=$5
for program in "$bas" "$itv"; do
  name=$(basename "$program")
  refused 'unexpected argument "run"' run
  refused '--steps needs a value (FILE)' --steps=
  refused '--steps is given more than once' --steps a --steps b
done
program=$town name=orvane_town
refused '--households takes a whole number from 1 to 1000000, not "-3"' --households -3
refused '--seed needs a value (S)' --seed
refused '--help takes no value' --help=yes
program=$plot name=orvane_plot
refused '--out DIR is required' run
refused '--data-only takes no value' --data-only=yes --out o run
refused 'RUN_DIR is required' --out=o
program=$sweep name=orvane_sweep
refused '--base DIR is required' --out o
refused '-j takes a whole number from 1 to 999999, not "x"' --base b --out o -jx
refused '--program takes bas, itv or both, not "all"' --base b --out o --program=all
refused '--out is given more than once' --base b --out o --out=p
refused 'unexpected argument "stray"' --base b --out o stray

fit=$6 fit_target=$7
if [ -n "$fit" ]; then
  program=$fit name=orvane_fit
  refused '--target FILE is required' --base b --out o --fit x=1:2
  refused '--particles takes a whole number from 2 to 100000, not "1"' --base b --target t --out o --fit x=1:2 --particles 1
  refused '--program takes bas or itv, not "both"' --base b --target t --out o --fit x=1:2 --program both
  program=$fit_target name=orvane_fit_target
  refused '--set takes NAME=VALUE, not "factor"' --base b --set factor --columns c --seed 1 --work w --output o
  refused '--seed takes a whole number from 0 to 4294967295, not "-1"' --base b --set f=1 --columns c --seed -1 --work w --output o
fi

[ "$(printf '%s\n' $versions | sort -u | wc -l)" -eq 1 ] || fail "the versions differ:$versions"

[ "$failures" -eq 0 ] || exit 1
echo "all the programs follow one command-line convention"

#!/usr/bin/env bash
# The same inputs must give the same bytes: from two runs in one working directory (the second
# over the reports of the first), from a second working directory elsewhere, and from the Debug,
# Release and sanitizer (AddressSanitizer + UndefinedBehaviorSanitizer) builds. Every run must
# write nothing to standard error but warnings about its input; a sanitizer report fails the run.
#
#   .ci/determinism.sh [FIXTURE_DIR...]
#
# A fixture is a folder holding the Orvane/ input folder (and, for a reference run, expected-bas/
# and expected-itv/, which the Release output is also compared with). Default: every reference
# run under tests/e2e/goldens and every example town.
# Environment: BUILD_PREFIX (default build-det), JOBS (default 2), CXX (compiler, default c++).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
prefix=${BUILD_PREFIX:-$root/build-det}
jobs=${JOBS:-2}
started=$(date +%s)

declare -A build_dir=([release]=$prefix-release [debug]=$prefix-debug [sanitize]=$prefix-sanitize)
declare -A build_flags=([release]="-DCMAKE_BUILD_TYPE=Release" [debug]="-DCMAKE_BUILD_TYPE=Debug"
  [sanitize]="-DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVANE_SANITIZE=ON")
for build in release debug sanitize; do
  echo "== building $build (${build_dir[$build]})"
  # shellcheck disable=SC2086
  cmake -S "$root" -B "${build_dir[$build]}" ${build_flags[$build]} \
    -DORVANE_BUILD_TESTS=OFF -DORVANE_BUILD_TOOLS=OFF -DORVANE_BUILD_BENCH=OFF >/dev/null
  cmake --build "${build_dir[$build]}" -j "$jobs" --target orvane_bas orvane_itv >/dev/null
done
built=$(date +%s)

# shellcheck source=fixtures.sh
source "$root/.ci/fixtures.sh"
select_fixtures "$root" "$@"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

# Runs a program in `work` (inputs copied in) and keeps its reports and standard output in `keep`.
run_once() {  # program fixture work keep
  local program=$1 fixture=$2 work=$3 keep=$4
  mkdir -p "$work" "$keep"
  rm -rf "$work/Orvane"
  cp -r "$fixture/Orvane" "$work/"
  if ! (cd "$work" && "$program" >"$keep/stdout.txt" 2>"$scratch/stderr.txt"); then
    echo "FAIL: $program failed in $work" >&2
    head -40 "$scratch/stderr.txt" >&2
    return 1
  fi
  if ! only_warnings "$scratch/stderr.txt"; then
    echo "FAIL: $program wrote to standard error in $work" >&2
    head -40 "$scratch/stderr.txt" >&2
    return 1
  fi
  for f in "$work"/*; do
    [ -f "$f" ] && cp "$f" "$keep/"
  done
  [ "$(ls "$keep" | wc -l)" -eq 18 ] || { echo "FAIL: $program left $(ls "$keep" | wc -l) files, not 17 reports and stdout" >&2; return 1; }
}

failures=0
for fixture in "${fixtures[@]}"; do
  name=$(basename "$fixture")
  for variant in bas itv; do
    [ "$variant" = itv ] && [ ! -f "$fixture/Orvane/intervention.txt" ] && continue
    case_dir=$scratch/$name-$variant
    release=${build_dir[release]}/src/orvane_$variant
    t0=$(date +%s)
    ok=1
    run_once "$release" "$fixture" "$case_dir/work-a" "$case_dir/release-1" || ok=0
    run_once "$release" "$fixture" "$case_dir/work-a" "$case_dir/release-2" || ok=0
    run_once "$release" "$fixture" "$case_dir/elsewhere/deeper/work-b" "$case_dir/release-other-dir" || ok=0
    run_once "${build_dir[debug]}/src/orvane_$variant" "$fixture" "$case_dir/work-c" "$case_dir/debug" || ok=0
    run_once "${build_dir[sanitize]}/src/orvane_$variant" "$fixture" "$case_dir/work-d" "$case_dir/sanitize" || ok=0
    differing=()
    if [ $ok = 1 ]; then
      for other in release-2 release-other-dir debug sanitize; do
        diff -r "$case_dir/release-1" "$case_dir/$other" >/dev/null || differing+=("$other")
      done
      if [ -d "$fixture/expected-$variant" ]; then
        diff -r "$fixture/expected-$variant" "$case_dir/release-1" >/dev/null || differing+=("expected-$variant")
      fi
    fi
    if [ $ok = 0 ] || [ ${#differing[@]} -gt 0 ]; then
      failures=$((failures + 1))
      echo "$name $variant: FAIL ${differing[*]:+differs from release-1: ${differing[*]}}"
      for other in "${differing[@]}"; do
        if [ "$other" = "expected-$variant" ]; then
          diff -rq "$fixture/$other" "$case_dir/release-1" || true
        else
          diff -rq "$case_dir/release-1" "$case_dir/$other" || true
        fi
      done | head -20
    else
      echo "$name $variant: identical (2 runs, 2 directories, Debug, Release, sanitizer) in $(( $(date +%s) - t0 )) s"
    fi
  done
done

echo "== $failures failure(s); builds $((built - started)) s, runs $(( $(date +%s) - built )) s"
[ "$failures" -eq 0 ]

#!/usr/bin/env bash
# Cross-compiles orvane_bas and orvane_itv for aarch64, runs them under qemu-aarch64 and checks
# that the seventeen reports and standard output are byte-identical to the x86-64 build's, and to
# the expected files of the reference runs.
#
#   .ci/arm.sh [FIXTURE_DIR...]
#
# A fixture is a folder holding the Orvane/ input folder (and, for a reference run, expected-bas/
# and expected-itv/). Default: every reference run under tests/e2e/goldens and every example town.
# Installs g++-aarch64-linux-gnu and qemu-user with apt-get when they are missing.
# Environment: ARM_BUILD_DIR (default build-arm), HOST_BUILD_DIR (default build-arm-host), JOBS (2).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
arm_build=${ARM_BUILD_DIR:-$root/build-arm}
host_build=${HOST_BUILD_DIR:-$root/build-arm-host}
jobs=${JOBS:-2}
started=$(date +%s)

if ! command -v aarch64-linux-gnu-g++ >/dev/null || ! command -v qemu-aarch64 >/dev/null; then
  echo "== installing g++-aarch64-linux-gnu and qemu-user"
  export DEBIAN_FRONTEND=noninteractive
  apt-get install -y g++-aarch64-linux-gnu qemu-user >/dev/null 2>&1 ||
    { apt-get update >/dev/null && apt-get install -y g++-aarch64-linux-gnu qemu-user >/dev/null; }
fi

programs=(orvane_bas orvane_itv)
common=(-DCMAKE_BUILD_TYPE=Release -DORVANE_BUILD_TESTS=OFF -DORVANE_BUILD_TOOLS=OFF -DORVANE_BUILD_BENCH=OFF)
echo "== building for aarch64 ($arm_build) and x86-64 ($host_build)"
cmake -S "$root" -B "$arm_build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/aarch64-linux-gnu.cmake" "${common[@]}" >/dev/null
cmake --build "$arm_build" -j "$jobs" --target "${programs[@]}" >/dev/null
cmake -S "$root" -B "$host_build" "${common[@]}" >/dev/null
cmake --build "$host_build" -j "$jobs" --target "${programs[@]}" >/dev/null
# e_machine of the ELF header: 183 is aarch64.
[ "$(od -An -tu2 -j18 -N2 "$arm_build/src/orvane_bas" | tr -d ' ')" = 183 ] ||
  { echo "FAIL: $arm_build/src/orvane_bas is not an aarch64 program" >&2; exit 1; }
built=$(date +%s)

# shellcheck source=fixtures.sh
source "$root/.ci/fixtures.sh"
select_fixtures "$root" "$@"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
compared=0

# Runs one program in a fresh working directory holding a copy of the fixture's inputs.
run_in() {  # work_dir fixture command...
  local work=$1 fixture=$2
  shift 2
  mkdir -p "$work"
  cp -r "$fixture/Orvane" "$work/"
  (cd "$work" && "$@" >stdout.txt 2>stderr.txt) || { echo "FAIL: $* exited with $? in $work" >&2; cat "$work/stderr.txt" >&2; return 1; }
  rm -r "$work/Orvane"
  only_warnings "$work/stderr.txt" || { echo "FAIL: $* wrote to standard error" >&2; cat "$work/stderr.txt" >&2; return 1; }
  # Warnings about the input are kept and compared across the platforms like the reports.
  if [ -s "$work/stderr.txt" ]; then mv "$work/stderr.txt" "$work/warnings.txt"; else rm "$work/stderr.txt"; fi
}

for fixture in "${fixtures[@]}"; do
  name=$(basename "$fixture")
  for variant in bas itv; do
    [ "$variant" = itv ] && [ ! -f "$fixture/Orvane/intervention.txt" ] && continue
    host_out=$scratch/$name-$variant-x86_64
    arm_out=$scratch/$name-$variant-aarch64
    t0=$(date +%s.%N)
    run_in "$host_out" "$fixture" "$host_build/src/orvane_$variant" || { failures=$((failures + 1)); continue; }
    t1=$(date +%s.%N)
    run_in "$arm_out" "$fixture" qemu-aarch64 "$arm_build/src/orvane_$variant" || { failures=$((failures + 1)); continue; }
    t2=$(date +%s.%N)
    files=$(ls "$arm_out" | grep -c -v -x warnings.txt)
    status="identical"
    if [ "$files" -ne 18 ]; then
      status="$files files instead of 17 reports and stdout"
      failures=$((failures + 1))
    elif ! diff -r "$host_out" "$arm_out" >/dev/null; then
      status="DIFFERS from x86-64: $(diff -rq "$host_out" "$arm_out" | sed 's|.*/||' | tr '\n' ' ')"
      failures=$((failures + 1))
    fi
    expected=$fixture/expected-$variant
    if [ -d "$expected" ]; then
      if diff -r -x warnings.txt "$expected" "$arm_out" >/dev/null; then
        status="$status, matches expected-$variant"
      else
        status="$status, DIFFERS from expected-$variant"
        failures=$((failures + 1))
      fi
    fi
    compared=$((compared + 1))
    printf '%-22s %s  x86-64 %.1f s  aarch64 %.1f s  %s\n' "$name" "$variant" \
      "$(awk "BEGIN{print $t1 - $t0}")" "$(awk "BEGIN{print $t2 - $t1}")" "$status"
  done
done

echo "== $compared runs compared, $failures failure(s); build $((built - started)) s, runs $(( $(date +%s) - built )) s"
[ "$compared" -gt 0 ] && [ "$failures" -eq 0 ]

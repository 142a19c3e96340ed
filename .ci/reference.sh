#!/usr/bin/env bash
# The programs built on the reference exposure step (-DORVANE_EXPOSURE=reference, every rule of the
# model stated once) must give the bytes of the fast build: the golden tests run under the reference
# build; both builds run one simulation of a generated town of about 300,000 persons, both programs,
# and every report and the standard output must match byte for byte; and the whole-run differential
# test (ctest label heavy) runs. Builds into BUILD_PREFIX-fast and BUILD_PREFIX-reference.
#
#   .ci/reference.sh
#
# Environment: BUILD_PREFIX (default build-ci), JOBS (default 2), HOUSEHOLDS (default 125000).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
prefix=${BUILD_PREFIX:-$root/build-ci}
jobs=${JOBS:-2}
households=${HOUSEHOLDS:-125000}
started=$(date +%s)

for exposure in fast reference; do
  echo "== building the $exposure exposure step ($prefix-$exposure)"
  cmake -S "$root" -B "$prefix-$exposure" -DCMAKE_BUILD_TYPE=Release -DORVANE_EXPOSURE="$exposure" \
    -DORVANE_BUILD_BENCH=OFF >/dev/null
  cmake --build "$prefix-$exposure" -j "$jobs" --target orvane_bas orvane_itv orvane_town e2e_tests \
    engine_tests >/dev/null
done

echo "== golden tests under the reference build"
ctest --test-dir "$prefix-reference" -R GoldenTest --output-on-failure

echo "== whole-run differential test (label heavy)"
ORVANE_HEAVY_TESTS=1 ctest --test-dir "$prefix-fast" -L heavy --output-on-failure

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
town="$scratch/town/Orvane"
mkdir -p "$town"
"$prefix-fast/tools/town/orvane_town" --households "$households" --seed 11 --output "$town/pop.dat"
cp "$root/examples/town/Orvane/intervention.txt" "$town/"
# The example's parameters, one simulation, and initial infectives in proportion to the town
# (a later keyword line wins).
{
  cat "$root/examples/town/Orvane/baseline.txt"
  printf '\n#simulations\n1\n#initial-infectives\n300\n'
} >"$town/baseline.txt"
echo "== a generated town of $(sed -n 2,\$p "$town/pop.dat" | wc -l) persons, both programs, both builds"

for exposure in fast reference; do
  for program in orvane_bas orvane_itv; do
    work="$scratch/$exposure-$program"
    mkdir -p "$work"
    cp -r "$town" "$work/"
    start=$(date +%s)
    (cd "$work" && "$prefix-$exposure/src/$program" >stdout.txt 2>stderr.txt) ||
      { echo "FAIL: $exposure $program failed" >&2; cat "$work/stderr.txt" >&2; exit 1; }
    echo "$exposure $program: $(($(date +%s) - start)) s"
    rm -rf "$work/Orvane"
  done
done

failed=0
for program in orvane_bas orvane_itv; do
  for exposure in fast reference; do
    count=$(find "$scratch/$exposure-$program" -type f | wc -l)
    if [ "$count" -ne 19 ]; then  # seventeen reports, stdout.txt and stderr.txt
      echo "FAIL: $exposure $program left $count files, expected 17 reports and the two streams" >&2
      failed=1
    fi
  done
  for file in "$scratch/fast-$program"/*; do
    name=$(basename "$file")
    if ! cmp -s "$file" "$scratch/reference-$program/$name"; then
      echo "FAIL: $program $name differs between the fast and the reference build" >&2
      failed=1
    fi
  done
done
[ "$failed" -eq 0 ] || exit 1
echo "== the reference build agrees byte for byte ($(($(date +%s) - started)) s)"

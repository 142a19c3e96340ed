#!/usr/bin/env bash
# Builds the two libFuzzer targets (clang, AddressSanitizer, UndefinedBehaviorSanitizer) and runs
# each for a bounded time. Fails on any crash, leak, timeout, out-of-memory, sanitizer report or
# broken property, leaving the input that caused it in $BUILD_DIR/fuzz-artifacts/.
#
#   .ci/fuzz.sh [SECONDS_PER_TARGET]        default 60
#
# Environment: BUILD_DIR (default build-fuzz), JOBS (default 2), FUZZ_RUNS (a number of
# executions per target instead of a time bound, e.g. 10000000), FUZZ_TIMEOUT (seconds one input
# may take, default 10).
set -euo pipefail

seconds=${1:-60}
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build-fuzz}
jobs=${JOBS:-2}
timeout_per_input=${FUZZ_TIMEOUT:-10}

cmake -S "$root" -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Release \
  -DORVANE_BUILD_FUZZ=ON -DORVANE_BUILD_TOOLS=OFF -DORVANE_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j "$jobs" --target keyword_fuzzer population_fuzzer

# Seeds: the handmade files, the inputs of the reference runs and of the example town.
seeds=$build/fuzz-seeds
rm -rf "$seeds"
mkdir -p "$seeds/keywords" "$seeds/population"
cp "$root"/tests/fuzz/seeds/keywords/* "$seeds/keywords/"
cp "$root"/tests/fuzz/seeds/population/* "$seeds/population/"
for dir in "$root"/tests/e2e/goldens/*/Orvane "$root"/examples/*/Orvane; do
  [ -d "$dir" ] || continue
  tag=$(basename "$(dirname "$dir")")
  for name in baseline.txt intervention.txt; do
    [ -f "$dir/$name" ] && cp "$dir/$name" "$seeds/keywords/$tag-$name"
  done
  [ -f "$dir/pop.dat" ] && cp "$dir/pop.dat" "$seeds/population/$tag-pop.dat"
done

artifacts=$build/fuzz-artifacts
mkdir -p "$artifacts"
status=0
for kind in keywords population; do
  case $kind in
    keywords) target=keyword_fuzzer dict=keywords.dict max_len=4096 ;;
    population) target=population_fuzzer dict=population.dict max_len=16384 ;;
  esac
  binary=$build/tests/fuzz/$target
  corpus=$build/fuzz-corpus/$kind
  mkdir -p "$corpus"

  # Every input that once broke a property must still pass.
  regressions=("$root"/tests/fuzz/regressions/$kind/*)
  if [ -e "${regressions[0]}" ]; then
    echo "== $target: replaying ${#regressions[@]} regression input(s)"
    if ! "$binary" -timeout="$timeout_per_input" "${regressions[@]}" >"$build/$target-regressions.log" 2>&1; then
      echo "FAIL: $target on a regression input; see $build/$target-regressions.log" >&2
      tail -40 "$build/$target-regressions.log" >&2
      status=1
      continue
    fi
  fi

  if [ -n "${FUZZ_RUNS:-}" ]; then bound=(-runs="$FUZZ_RUNS"); else bound=(-max_total_time="$seconds"); fi
  echo "== $target: ${bound[*]}"
  log=$build/$target.log
  started=$(date +%s)
  if "$binary" "${bound[@]}" -timeout="$timeout_per_input" -rss_limit_mb=2048 -max_len="$max_len" \
      -dict="$root/tests/fuzz/$dict" -artifact_prefix="$artifacts/$target-" -print_final_stats=1 \
      "$corpus" "$seeds/$kind" >"$log" 2>&1; then
    grep -E '^stat::number_of_executed_units|^stat::peak_rss_mb' "$log" || true
    grep -E '#[0-9]+.*(DONE|cov:)' "$log" | tail -1 || true
    echo "   $(( $(date +%s) - started )) s, corpus $(ls "$corpus" | wc -l) inputs"
  else
    echo "FAIL: $target found a fault; input kept as $artifacts/$target-*; log $log" >&2
    grep -E 'ERROR|broken property|runtime error|SUMMARY|Test unit written' -A3 "$log" | head -60 >&2
    status=1
  fi
done
exit $status

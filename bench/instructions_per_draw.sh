#!/bin/sh
# Instructions per draw of one simulation on the 10,000-person benchmark town, counted by
# callgrind over run_simulation only. Usage: bench/instructions_per_draw.sh [build-dir]
set -eu
build=${1:-build}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
valgrind --tool=callgrind --callgrind-out-file="$out/cg.out" --toggle-collect='orvane::run_simulation*' \
  "$build/bench/simulation_once" 4100 >"$out/stdout" 2>"$out/stderr"
draws=$(sed -n 's/.* draws \([0-9]*\) .*/\1/p' "$out/stdout")
ir=$(sed -n 's/^summary: *\([0-9]*\).*/\1/p' "$out/cg.out")
cat "$out/stdout"
echo "instructions $ir"
awk -v ir="$ir" -v d="$draws" 'BEGIN { printf "instructions per draw %.3f\n", ir / d }'
if [ -n "${KEEP_PROFILE:-}" ]; then cp "$out/cg.out" "$KEEP_PROFILE"; fi

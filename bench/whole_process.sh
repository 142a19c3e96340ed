#!/bin/sh
# The whole process as a user times it (start, reading pop.dat, building the community, the
# simulations, writing the reports) against the same number of bare generator steps, best of REPEATS,
# on three generated towns. Usage: bench/whole_process.sh [BUILD_DIR] [REPEATS]
# Prints, per town: persons, simulations, generator steps, best process time, best bare time, ratio.
set -eu
build=$(cd "${1:-build}" && pwd)
repeats=${2:-3}
here=$(cd "$(dirname "$0")/.." && pwd)
bas=$build/src/orvane_bas
town=$build/tools/town/orvane_town
bare=$build/bench/bare_steps
for program in "$bas" "$town" "$bare"; do
  [ -x "$program" ] || { echo "whole_process.sh: $program is missing; build it first" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
now() { date +%s.%N; }

printf '%-10s %9s %5s %14s %10s %10s %7s\n' households persons sims steps process_s bare_s ratio
for case in 4100:3 42000:1 420000:1; do
  households=${case%:*}
  simulations=${case#*:}
  dir=$work/$households
  mkdir -p "$dir/Orvane"
  "$town" --households "$households" --seed 7 --output "$dir/Orvane/pop.dat" >/dev/null
  persons=$(awk 'NR > 1 { n += NF } END { print int(n / 9) }' "$dir/Orvane/pop.dat")
  infectives=$((persons / 1000 > 10 ? persons / 1000 : 10))
  { cat "$here/examples/town/Orvane/baseline.txt"
    printf '\n#simulations\n%s\n#initial-infectives\n%s\n' "$simulations" "$infectives"; } >"$dir/Orvane/baseline.txt"
  best=
  for _ in $(seq "$repeats"); do
    start=$(now)
    (cd "$dir" && "$bas" --steps steps.txt >/dev/null 2>"$dir/stderr.txt") ||
      { echo "whole_process.sh: orvane_bas failed:" >&2; cat "$dir/stderr.txt" >&2; exit 1; }
    end=$(now)
    took=$(echo "$end - $start" | bc -l)
    if [ -z "$best" ] || [ "$(echo "$took < $best" | bc -l)" = 1 ]; then best=$took; fi
  done
  steps=$(cat "$dir/steps.txt")
  bare_time=$("$bare" "$steps" "$repeats" | cut -d' ' -f1)
  ratio=$(echo "$best / $bare_time" | bc -l)
  printf '%-10s %9s %5s %14s %10.3f %10.3f %7.2f\n' "$households" "$persons" "$simulations" "$steps" \
    "$best" "$bare_time" "$ratio"
  rm -f "$dir"/*.out "$dir"/*.xls
done

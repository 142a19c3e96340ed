#!/usr/bin/env bash
# Coverage of orvane_fit's 95% intervals: observations made by orvane_bas at known transmissibility factors
# on a town of 300 households (one epidemic each, its own seed), each fitted with 'trans-prob-*'=0.5:2.
#   tools/fit/bench_coverage.sh BUILD_DIR [SCRATCH_DIR] [TARGETS] [PARTICLES] [GENERATIONS]
# Defaults: 20 targets, 60 particles, 3 generations, -j of every core. Prints one line per target (true
# factor, median, 95% interval, covered, seconds) and the share covered, the mean width and the time per fit.
set -euo pipefail
build=$(realpath "${1:?usage: bench_coverage.sh BUILD_DIR [SCRATCH_DIR] [TARGETS] [PARTICLES] [GENERATIONS]}")
scratch=$(realpath -m "${2:-$(mktemp -d)}")
targets=${3:-20}
particles=${4:-60}
generations=${5:-3}
repo=$(cd "$(dirname "$0")/../.." && pwd)
fit=$build/tools/fit/orvane_fit
make_target=$build/tools/fit/orvane_fit_target
mkdir -p "$scratch/base"
cp "$repo/examples/town/Orvane/baseline.txt" "$repo/examples/town/Orvane/intervention.txt" "$scratch/base/"
"$build/tools/town/orvane_town" --households 300 --output "$scratch/base/pop.dat" >/dev/null
echo "cores: $(nproc); load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
printf "target\tfactor\tmedian\tlo95\thi95\tcovered\tseconds\n"
: >"$scratch/rows.tsv"
for i in $(seq 1 "$targets"); do
  # Known factors spread evenly over 0.8 to 1.7, inside the prior 0.5 to 2.
  factor=$(awk -v i="$i" -v n="$targets" 'BEGIN { printf "%.3f", 0.8 + 0.9 * (i - 1) / (n > 1 ? n - 1 : 1) }')
  rm -rf "$scratch/work-$i" "$scratch/fit-$i"
  "$make_target" --base "$scratch/base" --set "trans-prob-*=$factor" --columns infections --period week \
    --seed $((1000 + i)) --work "$scratch/work-$i" --output "$scratch/target-$i.tsv" 2>/dev/null
  start=$(date +%s.%N)
  "$fit" --base "$scratch/base" --target "$scratch/target-$i.tsv" --fit "trans-prob-*=0.5:2" \
    --particles "$particles" --generations "$generations" --seed "$i" --out "$scratch/fit-$i" --no-charts \
    >/dev/null 2>"$scratch/err-$i.txt" || { cat "$scratch/err-$i.txt" >&2; exit 1; }
  end=$(date +%s.%N)
  awk -F'\t' -v i="$i" -v f="$factor" -v s="$start" -v e="$end" 'NR == 2 {
    covered = ($3 <= f && f <= $4) ? 1 : 0
    printf "%d\t%s\t%s\t%s\t%s\t%s\t%.1f\n", i, f, $2, $3, $4, covered ? "yes" : "no", e - s }' \
    "$scratch/fit-$i/results/estimates.tsv" | tee -a "$scratch/rows.tsv"
  rm -rf "$scratch/fit-$i/generations"
done
awk -F'\t' '{ n++; c += ($6 == "yes"); w += $5 - $4; t += $7 }
  END { printf "covered: %d of %d (%.0f%%); mean 95%% width %.3f; mean time per fit %.1f s\n", c, n, 100 * c / n, w / n, t / n }' \
  "$scratch/rows.tsv"
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"

#!/usr/bin/env bash
# Measures how well a sweep keeps the cores busy: 40 runs of the example town (4 closure thresholds x
# 10 replicates) on the local pool, and the same on Slurm when SLURM_CONF names a running cluster.
#   tools/sweep/bench_sweep.sh BUILD_DIR [SCRATCH_DIR]
# Prints the wall time, the runs' own CPU time (user + system of every run) divided by the cores, their
# ratio (at most 1.15 is the goal), and Slurm's extra wall time per task.
set -euo pipefail
build=$(realpath "${1:?usage: bench_sweep.sh BUILD_DIR [SCRATCH_DIR]}")
scratch=$(realpath -m "${2:-$(mktemp -d)}")
repo=$(cd "$(dirname "$0")/../.." && pwd)
sweep=$build/tools/sweep/orvane_sweep
cores=$(nproc)
mkdir -p "$scratch"
rm -rf "$scratch/local" "$scratch/slurm"
plan=(--base "$repo/examples/town/Orvane" --vary illness-incidence-to-close-schools=0.01,0.02,0.05,2
      --replicates 10 --no-charts)

measure() {  # OUT ENGINE... -> "wall cpu"
  local out=$1; shift
  /usr/bin/time -f "%e %U %S" -o "$scratch/time.txt" "$sweep" "${plan[@]}" --out "$out" "$@" >/dev/null 2>"$scratch/err.txt" ||
    { cat "$scratch/err.txt" >&2; exit 1; }
  awk '{ printf "%.2f %.2f\n", $1, $2 + $3 }' "$scratch/time.txt"
}

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg); cores: $cores"
read -r wall cpu < <(measure "$scratch/local" -j "$cores")
awk -v w="$wall" -v c="$cpu" -v n="$cores" 'BEGIN {
  printf "local: 40 runs, wall %.2f s, runs own CPU time %.2f s / %d cores = %.2f s, ratio %.3f\n", w, c, n, c / n, w / (c / n) }'
# The pool's own account: the runs' wall times from start to end, which a loaded machine stretches alike.
grep "their own times" "$scratch/err.txt" | sed 's/^orvane_sweep: /local: /'
if [ -n "${SLURM_CONF:-}" ] && command -v sbatch >/dev/null; then
  /usr/bin/time -f "%e" -o "$scratch/time.txt" "$sweep" "${plan[@]}" --out "$scratch/slurm" --engine slurm \
    >/dev/null 2>"$scratch/err.txt" || { cat "$scratch/err.txt" >&2; exit 1; }
  swall=$(cat "$scratch/time.txt")
  awk -v s="$swall" -v w="$wall" 'BEGIN {
    printf "slurm: 40 tasks, wall %.2f s, %.3f s more per task than the local pool\n", s, (s - w) / 40 }'
  cmp -s <(cat "$scratch/local/results/"*.tsv) <(cat "$scratch/slurm/results/"*.tsv) &&
    echo "results of both engines identical" || { echo "results differ" >&2; exit 1; }
fi
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"

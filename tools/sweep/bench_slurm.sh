#!/usr/bin/env bash
# What Slurm costs a sweep per run, with and without packing runs into tasks: 40 short runs (the small
# reference town, one simulation each) on the local pool, then as Slurm job arrays with one run a task and
# with ten runs a task. Needs SLURM_CONF to name a running cluster (.ci/slurm-up.sh starts one).
#   tools/sweep/bench_slurm.sh BUILD_DIR [SCRATCH_DIR]
set -euo pipefail
build=$(realpath "${1:?usage: bench_slurm.sh BUILD_DIR [SCRATCH_DIR]}")
scratch=$(realpath -m "${2:-$(mktemp -d)}")
repo=$(cd "$(dirname "$0")/../.." && pwd)
sweep=$build/tools/sweep/orvane_sweep
[ -n "${SLURM_CONF:-}" ] || { echo "SLURM_CONF names no cluster (source the env.sh of .ci/slurm-up.sh)" >&2; exit 1; }
mkdir -p "$scratch"
rm -rf "$scratch"/out-*
plan=(--base "$repo/tests/e2e/goldens/edge_multi_sim/Orvane" --vary seed=1,2,3,4,5,6,7,8,9,10 --replicates 4 --no-charts)

seconds() {  # NAME OPTIONS... -> wall seconds of the whole sweep
  local name=$1; shift
  /usr/bin/time -f "%e" -o "$scratch/time.txt" "$sweep" "${plan[@]}" --out "$scratch/out-$name" "$@" \
    >/dev/null 2>"$scratch/err.txt" || { cat "$scratch/err.txt" >&2; exit 1; }
  cat "$scratch/time.txt"
}

local_s=$(seconds local)
one=$(seconds slurm1 --engine slurm)
ten=$(seconds slurm10 --engine slurm --runs-per-task 10)
awk -v l="$local_s" -v a="$one" -v b="$ten" 'BEGIN {
  printf "local pool: 40 runs in %.2f s (%.3f s a run)\n", l, l / 40
  printf "slurm, 1 run a task:   %.2f s, %.3f s a run more than the local pool\n", a, (a - l) / 40
  printf "slurm, 10 runs a task: %.2f s, %.3f s a run more than the local pool\n", b, (b - l) / 40 }'
for name in slurm1 slurm10; do
  cmp -s <(cat "$scratch/out-local/results/"*.tsv) <(cat "$scratch/out-$name/results/"*.tsv) ||
    { echo "results of $name differ from the local pool's" >&2; exit 1; }
done
echo "results identical on every engine"

#!/usr/bin/env bash
# Stops the cluster of .ci/slurm-up.sh: cancels its jobs, then stops each daemon by the PID in its PID
# file, nothing else.   .ci/slurm-down.sh [STATE_DIR] [--purge]   (--purge also removes STATE_DIR)
set -uo pipefail
dir=$(realpath -m "${1:-/tmp/orvane-slurm}")
export SLURM_CONF=$dir/slurm.conf

alive() {
  [ "$(cat "/proc/$1/comm" 2>/dev/null)" = "$2" ] &&
    [ "$(sed 's/.*) //' "/proc/$1/stat" 2>/dev/null | cut -d' ' -f1)" != Z ]
}
stop() {  # PIDFILE NAME
  local pid
  [ -s "$1" ] && pid=$(<"$1") || return 0
  if alive "$pid" "$2"; then
    kill "$pid"
    for _ in $(seq 100); do alive "$pid" "$2" || break; sleep 0.05; done
    alive "$pid" "$2" && kill -9 "$pid"
    echo "$2: $pid stopped"
  fi
  rm -f "$1"
}

if [ -s "$dir/slurmctld.pid" ] && command -v squeue >/dev/null; then
  # No task may outlive slurmd.
  jobs=$(timeout 5 squeue -h -o %A 2>/dev/null || true)
  if [ -n "$jobs" ]; then
    timeout 5 scancel $jobs || true
    for _ in $(seq 50); do [ -z "$(timeout 5 squeue -h -o %A 2>/dev/null)" ] && break; sleep 0.2; done
  fi
fi
stop "$dir/slurmd.pid" slurmd
stop "$dir/slurmctld.pid" slurmctld
stop "$dir/munge/munged.pid" munged
rm -rf "/tmp/orvane-munge-$(printf %s "$dir" | md5sum | cut -c1-12)"
# A reason why the cluster was unavailable stays, for whoever wonders why the tests were skipped.
grep -q '^up ' "$dir/state.txt" 2>/dev/null && rm -f "$dir/state.txt"
rm -f "$dir/env.sh"
[ "${2:-}" = --purge ] && rm -rf "$dir" && echo "removed $dir"
exit 0

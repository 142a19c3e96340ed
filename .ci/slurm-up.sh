#!/usr/bin/env bash
# Brings up a private one-node Slurm cluster (munged, slurmctld, slurmd as plain daemons, no systemd)
# for the tests of orvane_sweep's Slurm engine. Idempotent.
#   .ci/slurm-up.sh [--install] [STATE_DIR]
# STATE_DIR (default /tmp/orvane-slurm) receives slurm.conf, the daemons' PID files and logs, env.sh and
# state.txt: "up SLURM_CONF" when the cluster runs, "unavailable: REASON" when it cannot (exit 77 then,
# which CTest reports as skipped). --install installs the Debian packages when they are missing.
# SLURM_PORT (default 6817; slurmd takes the next port): when it or the next one is taken, the next free
# pair above it. SLURM_MAX_ARRAY_SIZE (default 5): the cluster's MaxArraySize, low so that the tests of
# sweeps larger than one job array run fast. munged's socket lives in a directory of its own under /tmp,
# because munge clients need every directory above the socket to be reachable by everyone, and
# STATE_DIR may sit under a private (0700) directory.
set -uo pipefail
install=0
if [ "${1:-}" = --install ]; then install=1; shift; fi
dir=$(realpath -m "${1:-/tmp/orvane-slurm}")
port=${SLURM_PORT:-6817}
node=$(hostname -s)
conf=$dir/slurm.conf
munge_dir=$dir/munge
max_array=${SLURM_MAX_ARRAY_SIZE:-5}
mkdir -p "$dir"
socket_dir=/tmp/orvane-munge-$(printf %s "$dir" | md5sum | cut -c1-12)
socket=$socket_dir/munge.socket

unavailable() { echo "unavailable: $*" > "$dir/state.txt"; echo "slurm unavailable: $*" >&2; exit 77; }

# A live process of that name whose PID is in the file (a zombie counts as stopped).
alive() {
  local pid
  [ -s "$2" ] && pid=$(<"$2") && [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = "$1" ] &&
    [ "$(sed 's/.*) //' "/proc/$pid/stat" 2>/dev/null | cut -d' ' -f1)" != Z ]
}

have_slurm() { command -v slurmctld && command -v slurmd && command -v sbatch && command -v munged; } >/dev/null
if ! have_slurm && [ $install = 1 ]; then
  packages=(slurmctld slurmd slurm-client munge)
  export DEBIAN_FRONTEND=noninteractive
  apt-get install -yq --no-install-recommends "${packages[@]}" >/dev/null 2>&1 ||
    { apt-get update -q >/dev/null 2>&1 && apt-get install -yq --no-install-recommends "${packages[@]}" >/dev/null 2>&1; }
fi
have_slurm || unavailable "slurmctld, slurmd, sbatch or munged is not installed (.ci/slurm-up.sh --install)"
[ "$(id -u)" = 0 ] || unavailable "the daemons are started as root"

# The last error line of a daemon's log, for the reason of a failure.
last_error() { grep -iE 'error|fatal' "$1" 2>/dev/null | tail -1; }

# A port that nothing listens on (bash connects to it to find out).
port_free() { ! (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

mkdir -p "$dir"/{state,spool,log} "$munge_dir" "$socket_dir"
chmod 700 "$munge_dir"
chmod 755 "$socket_dir"
[ -s "$munge_dir/munge.key" ] || mungekey -c -k "$munge_dir/munge.key" || unavailable "mungekey failed"
if ! alive munged "$munge_dir/munged.pid"; then
  rm -f "$socket_dir"/munge.socket*
  munged -S "$socket" --key-file="$munge_dir/munge.key" --pid-file="$munge_dir/munged.pid" \
    --seed-file="$munge_dir/munged.seed" --log-file="$dir/log/munged.log" ||
    unavailable "munged did not start: $(last_error "$dir/log/munged.log")"
fi
munge -S "$socket" -n | unmunge -S "$socket" >/dev/null || unavailable "munge does not answer on $socket"

if ! alive slurmctld "$dir/slurmctld.pid"; then
  for _ in $(seq 50); do
    port_free "$port" && port_free $((port + 1)) && break
    echo "slurm: port $port or $((port + 1)) is taken; trying $((port + 2))" >&2
    port=$((port + 2))
  done
  port_free "$port" && port_free $((port + 1)) || unavailable "no two free ports from ${SLURM_PORT:-6817} on"
  hardware=$(slurmd -C | head -1 | tr ' ' '\n' | grep -vE '^(NodeName|RealMemory)=' | paste -sd' ')
  memory=$(slurmd -C | grep -oE 'RealMemory=[0-9]+' | cut -d= -f2)
  # Notes on the settings below:
  # - batch_sched_delay=0: otherwise array tasks start only every few seconds;
  # - kill_invalid_depend belongs under DependencyParameters;
  # - jobcomp/filetxt records each task's end without slurmdbd;
  # - RealMemory 10% under what slurmd reports, or the node is drained for low memory.
  cat > "$conf" <<CONF
ClusterName=orvane
SlurmctldHost=$node(127.0.0.1)
SlurmUser=root
SlurmctldPort=$port
SlurmdPort=$((port + 1))
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$socket
StateSaveLocation=$dir/state
SlurmdSpoolDir=$dir/spool
SlurmctldPidFile=$dir/slurmctld.pid
SlurmdPidFile=$dir/slurmd.pid
SlurmctldLogFile=$dir/log/slurmctld.log
SlurmdLogFile=$dir/log/slurmd.log
MailProg=/bin/true
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/filetxt
JobCompLoc=$dir/log/jobcomp.txt
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
SchedulerParameters=batch_sched_delay=0
MaxArraySize=$max_array
DependencyParameters=kill_invalid_depend
ReturnToService=2
NodeName=$node NodeAddr=127.0.0.1 $hardware RealMemory=$((memory * 9 / 10))
PartitionName=orvane Nodes=$node Default=YES MaxTime=INFINITE State=UP
CONF
  slurmctld -f "$conf" || unavailable "slurmctld did not start: $(last_error "$dir/log/slurmctld.log") (see $dir/log)"
fi
export SLURM_CONF=$conf
alive slurmd "$dir/slurmd.pid" || slurmd -f "$conf" -N "$node" ||
  unavailable "slurmd did not start: $(last_error "$dir/log/slurmd.log") (see $dir/log)"
state=
for _ in $(seq 300); do
  state=$(sinfo -h -n "$node" -o %T 2>/dev/null || true)
  case $state in
    idle | mixed | allocated)
      echo "export SLURM_CONF=$conf" > "$dir/env.sh"
      echo "up $conf" > "$dir/state.txt"
      echo "slurm up: node $node $state; export SLURM_CONF=$conf"
      exit 0 ;;
    down* | drain*) scontrol update nodename="$node" state=resume >/dev/null 2>&1 || true ;;
  esac
  sleep 0.1
done
unavailable "node $node not ready ($state): $(last_error "$dir/log/slurmctld.log") (see $dir/log)"

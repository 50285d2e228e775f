#!/usr/bin/env bash
# Starts a one-node Slurm cluster for the survey tests: its own munge key and socket, its own
# ports and a slurm.conf in a fresh temporary folder, the daemons started directly (there is no
# systemd) and their process ids kept so that stop_cluster.sh ends exactly them.
#
#   start_cluster.sh VARS_FILE
#
# On success VARS_FILE holds shell assignments (SLURM_CONF, CLUSTER_DIR, ...) for the tests and
# for stop_cluster.sh. When the cluster cannot start, the reason goes to standard error; with
# CI=true or in the test command (CROSSWALK_REQUIRE_COMPONENTS=1) that is a failure (exit 1), as
# for every other real component, elsewhere the tests are skipped (exit 77).
set -uo pipefail

vars_file="${1:?usage: start_cluster.sh VARS_FILE}"
here="$(cd "$(dirname "$0")" && pwd)"
# A cluster that an interrupted test run left behind is stopped first.
if [ -f "$vars_file" ]; then bash "$here/stop_cluster.sh" "$vars_file" >&2 || rm -f "$vars_file"; fi

cannot_start() {
  echo "test cluster: cannot start: $*" >&2
  if [ -n "${dir:-}" ]; then
    for log in "$dir"/log/*.log; do
      [ -f "$log" ] && { echo "--- $log (last lines)" >&2; tail -n 20 "$log" >&2; }
    done
    stop_started
  fi
  if [ "${CI:-}" = true ] || [ "${CROSSWALK_REQUIRE_COMPONENTS:-}" = 1 ]; then exit 1; fi
  exit 77
}

# Ends the daemons this script started, by their process ids, when it gives up half-way.
stop_started() {
  for name in slurmd slurmctld munged; do
    pid_file="$dir/run/$name.pid"
    [ -f "$pid_file" ] && kill -TERM "$(cat "$pid_file")" 2>/dev/null
  done
}

[ "$(id -u)" -eq 0 ] || cannot_start "needs root (slurmd runs each job as its submitting user)"
for program in munged mungekey slurmctld slurmd sbatch squeue scancel sinfo scontrol; do
  command -v "$program" >/dev/null ||
    cannot_start "$program is not installed (Debian packages munge, slurmctld, slurmd, slurm-client)"
done

# A short path: the munge socket's path must fit a Unix socket address.
dir="$(mktemp -d /tmp/cw_cluster.XXXXXX)" || cannot_start "no temporary folder"
mkdir -p "$dir/munge" "$dir/run" "$dir/log" "$dir/state" "$dir/spool" || cannot_start "cannot fill $dir"
chmod 0755 "$dir"
chmod 0755 "$dir/munge"  # the socket is for every user; the key itself is 0400

# Two free TCP ports next to each other, picked from a range other services rarely use.
port_in_use() { ss -Htan "sport = :$1" 2>/dev/null | grep -q .; }
ctld_port=""
for _ in $(seq 1 200); do
  p=$((20000 + RANDOM % 20000))
  if ! port_in_use "$p" && ! port_in_use $((p + 1)); then
    ctld_port=$p
    break
  fi
done
[ -n "$ctld_port" ] || cannot_start "no two free ports found"
slurmd_port=$((ctld_port + 1))

# Munge: a key of our own and a socket of our own; a munged that the package started stays.
mungekey --create --keyfile="$dir/munge/munge.key" --force >/dev/null 2>&1 ||
  cannot_start "mungekey could not create a key"
chmod 0400 "$dir/munge/munge.key"
socket="$dir/munge/munge.socket"
munged --socket="$socket" --key-file="$dir/munge/munge.key" --pid-file="$dir/run/munged.pid" \
  --log-file="$dir/log/munged.log" --seed-file="$dir/munge/munged.seed" --force \
  </dev/null >>"$dir/log/munged.log" 2>&1 || cannot_start "munged did not start"

wait_for() {  # wait_for SECONDS WHAT COMMAND...: polls COMMAND every 0.2 s for at most SECONDS
  local limit=$1 what=$2
  shift 2
  local deadline=$((SECONDS + limit))
  until "$@" >/dev/null 2>&1; do
    [ $SECONDS -lt $deadline ] || cannot_start "$what within $limit s"
    sleep 0.2
  done
}
wait_for 20 "munged answered no credential request" munge --socket="$socket" -n

host="$(hostname -s)"
node=cwnode
cpus="$(nproc)"
memory_mib=$(($(awk '/^MemTotal:/ { print $2 }' /proc/meminfo) / 1024))
conf="$dir/slurm.conf"
# Tasks share the node CPU by CPU (cons_tres with CR_CPU). The cgroup plugins want systemd, so
# processes are tracked through /proc and tasks are not bound. Batch jobs are scheduled as soon
# as they are submitted rather than on the default 3-second delay: the tests wait for every
# survey they submit.
cat >"$conf" <<CONF
ClusterName=cwtest
SlurmctldHost=$host(127.0.0.1)
SlurmctldPort=$ctld_port
SlurmdPort=$slurmd_port
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$socket
StateSaveLocation=$dir/state
SlurmdSpoolDir=$dir/spool
SlurmctldPidFile=$dir/run/slurmctld.pid
SlurmdPidFile=$dir/run/slurmd.pid
SlurmctldLogFile=$dir/log/slurmctld.log
SlurmdLogFile=$dir/log/slurmd.log
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
MpiDefault=none
MailProg=/bin/true
SwitchType=switch/none
SchedulerType=sched/builtin
SchedulerParameters=batch_sched_delay=0
ReturnToService=2
MinJobAge=30
KillWait=5
SlurmctldTimeout=30
SlurmdTimeout=60
InactiveLimit=0
NodeName=$node NodeHostname=$host NodeAddr=127.0.0.1 CPUs=$cpus RealMemory=$memory_mib State=UNKNOWN
PartitionName=survey Nodes=$node Default=YES MaxTime=INFINITE State=UP
CONF
export SLURM_CONF="$conf"

# Foreground mode under setsid: the process id is the daemon's own, and nothing of the calling
# test (its pipes, its process group) stays attached to it.
setsid slurmctld -D -f "$conf" </dev/null >>"$dir/log/slurmctld.out" 2>&1 &
echo $! >"$dir/run/slurmctld.pid"
wait_for 30 "slurmctld answered" scontrol ping
setsid slurmd -D -f "$conf" -N "$node" </dev/null >>"$dir/log/slurmd.out" 2>&1 &
echo $! >"$dir/run/slurmd.pid"
node_idle() { [ "$(sinfo -h -n "$node" -o %t 2>/dev/null)" = idle ]; }
wait_for 60 "the node came up idle" node_idle

cat >"$vars_file" <<VARS
CLUSTER_DIR=$dir
SLURM_CONF=$conf
CLUSTER_NODE=$node
CLUSTER_CPUS=$cpus
CLUSTER_MEMORY_MIB=$memory_mib
VARS
echo "test cluster: node $node with $cpus CPUs and $memory_mib MiB up in $dir (ports $ctld_port, $slurmd_port)"

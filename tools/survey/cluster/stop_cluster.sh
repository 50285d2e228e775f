#!/usr/bin/env bash
# Stops the test cluster that start_cluster.sh started: cancels what is still queued, ends the
# daemons by their process ids (never by name: a munged or slurmd of the machine's own stays),
# and removes the cluster's temporary folder.
#
#   stop_cluster.sh VARS_FILE
set -uo pipefail

vars_file="${1:?usage: stop_cluster.sh VARS_FILE}"
if [ ! -f "$vars_file" ]; then
  echo "test cluster: nothing to stop ($vars_file does not exist)"
  exit 0
fi
# shellcheck disable=SC1090
. "$vars_file"
export SLURM_CONF

# Jobs left behind by a failed test must not outlive the cluster: cancel them and give their
# steps a bounded time to end before the daemons go.
timeout 20 scancel --full --quiet --partition=survey 2>/dev/null || true
deadline=$((SECONDS + 20))
while [ -n "$(timeout 10 squeue -h -o %i 2>/dev/null)" ] && [ $SECONDS -lt $deadline ]; do sleep 0.2; done

stop_pid() {  # stop_pid NAME: SIGTERM, then SIGKILL after a bounded wait
  local pid_file="$CLUSTER_DIR/run/$1.pid" pid
  [ -f "$pid_file" ] || return 0
  pid="$(cat "$pid_file")"
  # Only the daemon that was started: a process id left in the file may have been reused.
  [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = "$1" ] || return 0
  kill -TERM "$pid" 2>/dev/null || return 0
  local deadline=$((SECONDS + 15))
  while kill -0 "$pid" 2>/dev/null && [ $SECONDS -lt $deadline ]; do sleep 0.1; done
  if kill -0 "$pid" 2>/dev/null; then
    echo "test cluster: $1 (pid $pid) did not stop within 15 s; killing it" >&2
    kill -KILL "$pid" 2>/dev/null
    return 0
  fi
}
stop_pid slurmd
stop_pid slurmctld
stop_pid munged

case "$CLUSTER_DIR" in
  /tmp/cw_cluster.*) rm -rf "$CLUSTER_DIR" ;;
esac
rm -f "$vars_file"
echo "test cluster: stopped"

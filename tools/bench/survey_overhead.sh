#!/usr/bin/env bash
# The overhead of running a survey on a cluster: the same generated photos as one crosswalk run
# with every CPU, and as a 4-shard survey on a one-node Slurm cluster started for the purpose,
# each task given a quarter of the node's CPUs. Prints the wall time of each, the time Slurm
# takes to run an array of 4 empty tasks and its collect job (its start-up time), and checks
# that both runs wrote the same output tree.
#
#   tools/bench/survey_overhead.sh [--photos N] [--seed N] [BUILD_DIR]
#
# Needs root and the Slurm packages (CROSSWALK_WITH_CLUSTER=1 bash scripts/setup.sh), and the
# programs built (bash scripts/build.sh).
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
photos=60
seed=11
build="$root/build"
while [ $# -gt 0 ]; do
  case "$1" in
    --photos) photos="$2"; shift 2 ;;
    --seed) seed="$2"; shift 2 ;;
    -*) echo "usage: $0 [--photos N] [--seed N] [BUILD_DIR]" >&2; exit 2 ;;
    *) build="$1"; shift ;;
  esac
done
bin="$build/bin"
for p in crosswalk crosswalk_generate crosswalk_survey; do
  [ -x "$bin/$p" ] || { echo "$bin/$p is missing: run bash scripts/build.sh first" >&2; exit 2; }
done

work="$(mktemp -d /tmp/cw_overhead.XXXXXX)"
vars_file="$work/cluster.vars"
cleanup() {
  bash "$root/tools/survey/cluster/stop_cluster.sh" "$vars_file" >/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
bash "$root/tools/survey/cluster/start_cluster.sh" "$vars_file" >&2
# shellcheck disable=SC1090
. "$vars_file"
export SLURM_CONF

cpus="$CLUSTER_CPUS"
per_task=$((cpus / 4 > 0 ? cpus / 4 : 1))
now() { date +%s.%N; }
seconds() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", b - a }'; }

# Waits, within an hour, until squeue lists no job of these names.
wait_gone() {
  local deadline=$((SECONDS + 3600))
  while [ -n "$(squeue -h --name="$1" -o %i)" ]; do
    [ $SECONDS -lt $deadline ] || { echo "jobs $1 still queued after an hour" >&2; exit 1; }
    sleep 0.05
  done
}

echo "generating $photos photos (seed $seed)" >&2
"$bin/crosswalk_generate" "$work/ws" --seed "$seed" --photos "$photos" >/dev/null 2>&1

# The scheduler's own start-up: an array of 4 tasks that do nothing, and a job after it.
t0=$(now)
a=$(sbatch --parsable --job-name=cw_overhead_empty --array=1-4 --cpus-per-task="$per_task" \
  --output=/dev/null --wrap=true)
sbatch --parsable --job-name=cw_overhead_empty --dependency=afterany:"$a" --output=/dev/null \
  --wrap=true >/dev/null
wait_gone cw_overhead_empty
t1=$(now)
startup=$(seconds "$t0" "$t1")

echo "one crosswalk run with $cpus CPUs" >&2
cd "$work/ws/run"
t0=$(now)
"$bin/crosswalk" >/dev/null 2>"$work/crosswalk.err"
t1=$(now)
single=$(seconds "$t0" "$t1")
mv "$work/ws/output" "$work/output.single"
mkdir "$work/ws/output"

echo "a survey of 4 shards, $per_task CPUs each" >&2
t0=$(now)
"$bin/crosswalk_survey" submit --shards 4 --cpus-per-task "$per_task" >"$work/jobs" 2>"$work/submit.err"
id=$("$bin/crosswalk_survey" status 2>/dev/null | sed -n '1s/^survey \([^:]*\):.*/\1/p' || true)
[ -n "$id" ] || { cat "$work/submit.err" >&2; exit 1; }
wait_gone "crosswalk_survey.$id,crosswalk_survey.$id.collect"
t1=$(now)
survey=$(seconds "$t0" "$t1")
"$bin/crosswalk_survey" status >"$work/status" 2>&1 || { cat "$work/status" >&2; exit 1; }

# The single run keeps its run record beside the results; the survey keeps its shards' own.
if diff -r -x .crosswalk-run.json "$work/output.single" "$work/ws/output" >/dev/null; then
  same="byte-identical"
else
  same="DIFFERENT"
fi
awk -v s="$single" -v v="$survey" -v u="$startup" -v c="$cpus" -v p="$per_task" -v n="$photos" \
  -v same="$same" 'BEGIN {
  printf "Survey overhead, %d generated photos, one node of %d CPUs\n\n", n, c
  printf "| run | wall time |\n|---|---|\n"
  printf "| crosswalk, %d CPUs | %.2f s |\n", c, s
  printf "| crosswalk_survey, 4 shards x %d CPUs, submit to collected | %.2f s (%+.1f%%) |\n", p, v, (v - s) / s * 100
  printf "| Slurm start-up: 4 empty tasks and a dependent job | %.2f s |\n", u
  printf "\nsurvey less start-up: %.2f s, %+.1f%% against the single run (goal: within 10%%)\n", v - u, (v - u - s) / s * 100
  printf "output trees: %s\n", same
}'
[ "$same" = byte-identical ]

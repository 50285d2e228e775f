#!/usr/bin/env bash
# Generates surveys with known truth, runs crosswalk and crosswalk_report on each and prints how
# often the printed count and the second opinion are right and how many wrong and right results
# each review flag marks.
#
# Usage: tools/report/flag_figures.sh [--seeds FIRST LAST] [<bin-dir>] [<work-dir>]
#   Seeds FIRST to LAST (default 1 to 20) as plain surveys, the same seeds with chippings on half
#   the photos (--clutter 50) and with every photo a hard case (--hard 100), and the first half
#   of them a year later (--later-survey 365). <bin-dir> holds the built programs (default
#   build/bin); <work-dir> keeps the workspaces (default a temporary folder, removed afterwards).
#   CROSSWALK_FIGURE_CPUS limits the CPUs the runs use (default all), for a shared machine.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
first=1
last=20
if [ "${1:-}" = --seeds ]; then
  first="$2"
  last="$3"
  shift 3
fi
bin="$(cd "${1:-$root/build/bin}" && pwd)"
work="${2:-}"
if [ -z "$work" ]; then
  work="$(mktemp -d)"
  trap 'rm -rf "$work"' EXIT
fi
mkdir -p "$work"
cpus=()
if [ -n "${CROSSWALK_FIGURE_CPUS:-}" ]; then cpus=(taskset -c "$CROSSWALK_FIGURE_CPUS"); fi

survey() {  # <name> <crosswalk_generate options...>
  local ws="$work/$1"
  shift
  "$bin/crosswalk_generate" "$ws" "$@" >/dev/null 2>&1
  (cd "$ws/run" && "${cpus[@]}" "$bin/crosswalk" >/dev/null 2>&1 &&
    "$bin/crosswalk_report" >/dev/null 2>&1)
  echo "$ws"
}

workspaces=()
for seed in $(seq "$first" "$last"); do
  workspaces+=("$(survey "plain_$seed" --seed "$seed")")
  workspaces+=("$(survey "clutter_$seed" --seed "$seed" --clutter 50)")
  workspaces+=("$(survey "hard_$seed" --seed "$seed" --hard 100)")
done
for seed in $(seq "$first" $(((first + last) / 2))); do
  workspaces+=("$(survey "later_$seed" --seed "$seed" --later-survey 365)")
done
"$bin/crosswalk_flag_figures" "${workspaces[@]}"

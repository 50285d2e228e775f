#!/usr/bin/env bash
# Generates surveys with known truth, runs crosswalk and crosswalk_report on each and prints how
# many wrong and right results each review flag marks.
#
# Usage: tools/report/flag_figures.sh [<bin-dir>] [<work-dir>]
#   <bin-dir>  the built programs (default build/bin); <work-dir> keeps the workspaces (default a
#   temporary folder, removed afterwards). Seeds 1 to 20 as plain surveys, the same seeds with
#   chippings on half the photos (--clutter 50), and seeds 1 to 10 a year later.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
bin="$(cd "${1:-$root/build/bin}" && pwd)"
work="${2:-}"
if [ -z "$work" ]; then
  work="$(mktemp -d)"
  trap 'rm -rf "$work"' EXIT
fi
mkdir -p "$work"

survey() {  # <name> <crosswalk_generate options...>
  local ws="$work/$1"
  shift
  "$bin/crosswalk_generate" "$ws" "$@" >/dev/null 2>&1
  (cd "$ws/run" && "$bin/crosswalk" >/dev/null 2>&1 && "$bin/crosswalk_report" >/dev/null 2>&1)
  echo "$ws"
}

workspaces=()
for seed in $(seq 1 20); do
  workspaces+=("$(survey "plain_$seed" --seed "$seed")")
  workspaces+=("$(survey "clutter_$seed" --seed "$seed" --clutter 50)")
done
for seed in $(seq 1 10); do
  workspaces+=("$(survey "later_$seed" --seed "$seed" --later-survey 365)")
done
"$bin/crosswalk_flag_figures" "${workspaces[@]}"

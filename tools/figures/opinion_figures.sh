#!/usr/bin/env bash
# Generates surveys with known truth and prints how often the printed count and the second
# opinion are right, how the second opinion's confidence separates right from wrong printed
# counts, and how far each wear estimate lies from the true worn share.
#
# Usage: tools/figures/opinion_figures.sh [--seeds FIRST LAST] [--time] [<bin-dir>] [<work-dir>]
#   Seeds FIRST to LAST (default 1 to 20, the seeds of flag_figures.sh) as plain surveys, with
#   chippings on half the photos (--clutter 50) and with every photo a hard case (--hard 100),
#   and the first half of them a year later. <bin-dir> holds the built programs (default
#   build/bin); <work-dir> keeps the workspaces and their cached windows (default a temporary
#   folder, removed afterwards). --time adds the second opinion's cost per window size.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
first=1
last=20
timing=()
while [ $# -gt 0 ]; do
  case "$1" in
    --seeds) first="$2"; last="$3"; shift 3 ;;
    --time) timing=(--time); shift ;;
    *) break ;;
  esac
done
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
  # A workspace generated before keeps its cache of windows.
  [ -e "$ws/.crosswalk_generate" ] || "$bin/crosswalk_generate" "$ws" "$@" >/dev/null 2>&1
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
"$bin/crosswalk_opinion_figures" "${timing[@]}" "${workspaces[@]}"

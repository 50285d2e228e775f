#!/usr/bin/env bash
# Generates surveys with known truth, runs crosswalk and crosswalk_report on each and prints how
# often the printed count and the second opinion are right and how many wrong and right results
# each review flag marks.
#
# Then the verified results: their coverage and precision beside the printed count's, their
# wear's error, the repaint list of the year-later surveys, and the same on the real
# development photos.
#
# Usage: tools/report/flag_figures.sh [--seeds FIRST LAST] [--real DIR] [<bin-dir>] [<work-dir>]
#   Seeds FIRST to LAST (default 1 to 20) as plain surveys, the same seeds with chippings on half
#   the photos (--clutter 50) and with every photo a hard case (--hard 100), the first half of
#   them a year later (--later-survey 365), and, where the generator has the kind, every photo a
#   pavement scene (--hard 100 --kinds pavement; skipped with a note where it has not). --real
#   DIR (default ../shared/real-dev beside the project) holds input/ and labels.csv of real
#   photos; its input/ is copied into the work folder, never into the tree, and a missing DIR is
#   skipped with a note. <bin-dir> holds the built programs (default build/bin); <work-dir> keeps
#   the workspaces (default a temporary folder, removed afterwards). CROSSWALK_FIGURE_CPUS limits
#   the CPUs the runs use (default all), for a shared machine.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
first=1
last=20
real="$root/../shared/real-dev"
while [ $# -gt 0 ]; do
  case "$1" in
    --seeds)
      first="$2"
      last="$3"
      shift 3
      ;;
    --real)
      real="$2"
      shift 2
      ;;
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
cpus=()
if [ -n "${CROSSWALK_FIGURE_CPUS:-}" ]; then cpus=(taskset -c "$CROSSWALK_FIGURE_CPUS"); fi

run_and_report() {  # <workspace>
  (cd "$1/run" && "${cpus[@]}" "$bin/crosswalk" >/dev/null 2>&1 &&
    "$bin/crosswalk_report" >/dev/null 2>&1)
}

survey() {  # <name> <crosswalk_generate options...>
  local ws="$work/$1"
  shift
  "$bin/crosswalk_generate" "$ws" "$@" >/dev/null 2>&1
  run_and_report "$ws"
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
# Pavement scenes, where the generator knows the kind.
if "$bin/crosswalk_generate" "$work/pavement_probe" --seed "$first" --photos 1 --hard 100 \
  --kinds pavement >/dev/null 2>&1; then
  for seed in $(seq "$first" "$last"); do
    workspaces+=("$(survey "pavement_$seed" --seed "$seed" --hard 100 --kinds pavement)")
  done
else
  echo "flag_figures: the generator refuses --kinds pavement; pavement surveys skipped" >&2
fi
rm -rf "$work/pavement_probe"
"$bin/crosswalk_flag_figures" "${workspaces[@]}"

# The real development photos, in a workspace of their own.
if [ -f "$real/labels.csv" ] && [ -d "$real/input" ]; then
  ws="$work/real"
  rm -rf "$ws"
  mkdir -p "$ws/output" "$ws/run"
  cp -r "$real/input" "$ws/input"
  run_and_report "$ws"
  echo
  "$bin/crosswalk_flag_figures" --real "$real/labels.csv" "$ws"
else
  echo "flag_figures: no labels.csv and input/ in $real; the real photos skipped" >&2
fi

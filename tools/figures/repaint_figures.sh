#!/usr/bin/env bash
# Generates surveys with known truth, runs crosswalk and crosswalk_report on each and prints the
# precision at 5, 10 and 20 of the repaint list and the truly worn crossings it misses, with and
# without the review flags' exclusion, at each threshold.
#
# Usage: tools/figures/repaint_figures.sh [--seeds FIRST LAST] [<bin-dir>] [<work-dir>]
#   <bin-dir>  the built programs (default build/bin); <work-dir> keeps the workspaces (default a
#   temporary folder, removed afterwards). Seeds FIRST to LAST (default 1 to 5) with 60 photos
#   each as plain surveys, the same seeds with chippings on half the photos (--clutter 50), and
#   a year later (--later-survey 365, compared with the plain survey of its seed); the list at
#   50 % (the default) and at 30 %, where the plain surveys too hold crossings that need
#   repainting.
#   CROSSWALK_FIGURE_CPUS limits the CPUs the runs use (default all), for a shared machine.
set -euo pipefail
source "$(dirname "$0")/figure_surveys.sh"
first=1
last=5
figure_arguments "$@"

survey() {  # <name> <crosswalk_generate options...>
  local ws="$work/$1"
  shift
  "$bin/crosswalk_generate" "$ws" --photos 60 "$@" >/dev/null 2>&1
  run_crosswalk "$ws"
  echo "$ws"
}

workspaces=()
survey_set "$first" "$last" plain clutter later
seeds=$(seq "$first" "$last")
for threshold in 50 30; do
  args=()
  for seed in $seeds; do
    for kind in plain clutter later; do
      extra=()
      if [ "$kind" = later ]; then
        extra=(--compare "$work/plain_$seed/output/report/results.csv")
      fi
      (cd "$work/${kind}_$seed/run" &&
        "$bin/crosswalk_report" --repaint-at "$threshold" "${extra[@]}" >/dev/null 2>&1)
    done
  done
  for kind in plain clutter later; do
    for seed in $seeds; do args+=("$kind=$work/${kind}_$seed"); done
  done
  "$bin/crosswalk_repaint_figures" --repaint-at "$threshold" "${args[@]}"
  echo
done

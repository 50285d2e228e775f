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
#   CROSSWALK_FIGURE_CPUS limits the CPUs the program uses (default all), for a shared machine.
set -euo pipefail
source "$(dirname "$0")/figure_surveys.sh"
first=1
last=20
timing=()
figure_option() {
  if [ "$1" = --time ]; then
    timing=(--time)
    taken=1
  fi
}
figure_arguments "$@"

survey() {  # <name> <crosswalk_generate options...>
  local ws="$work/$1"
  shift
  # A workspace generated before keeps its cache of windows.
  [ -e "$ws/.crosswalk_generate" ] || "$bin/crosswalk_generate" "$ws" "$@" >/dev/null 2>&1
  echo "$ws"
}

workspaces=()
survey_set "$first" "$last" plain clutter hard
survey_set "$first" $(((first + last) / 2)) later
"${cpus[@]}" "$bin/crosswalk_opinion_figures" "${timing[@]}" "${workspaces[@]}"

# The set-up the figure scripts share, sourced by each of them: their common options, the
# programs' and the workspaces' folders, the CPUs the runs may use and the generated surveys.
#
# A script sets `first` and `last`, its default seeds, defines `survey NAME OPTIONS...`, which
# makes one workspace from crosswalk_generate's OPTIONS and prints its folder, and may define
# `figure_option ARGS...` for options of its own: it sets `taken` to how many of ARGS it used
# (0 where ARGS[0] is none of its options).

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"

# --seeds FIRST LAST and the script's own options, then [<bin-dir>] [<work-dir>]: sets first,
# last, bin and work (a temporary folder, removed afterwards, when none is given) and cpus, the
# command prefix that keeps a run on CROSSWALK_FIGURE_CPUS (default all), for a shared machine.
figure_arguments() {
  while [ $# -gt 0 ]; do
    if [ "$1" = --seeds ]; then
      first="$2"
      last="$3"
      shift 3
      continue
    fi
    taken=0
    if declare -F figure_option >/dev/null; then figure_option "$@"; fi
    [ "$taken" -gt 0 ] || break
    shift "$taken"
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
}

# Runs crosswalk in the workspace <ws>, quietly, on the figures' CPUs.
run_crosswalk() {  # <ws>
  (cd "$1/run" && "${cpus[@]}" "$bin/crosswalk" >/dev/null 2>&1)
}

# The surveys of each KIND for the seeds FROM to TO, seed by seed and the kinds in the order
# given, each through `survey KIND_SEED OPTIONS...`; their folders are added to `workspaces`.
#   plain     the generator's defaults
#   clutter   chippings on half the photos (--clutter 50)
#   hard      every photo a hard case (--hard 100)
#   later     a year later (--later-survey 365)
#   pavement  every photo a pavement scene (--hard 100 --kinds pavement)
survey_set() {  # <from> <to> <kind>...
  local from="$1" to="$2" seed kind
  shift 2
  for seed in $(seq "$from" "$to"); do
    for kind in "$@"; do
      local options=(--seed "$seed")
      case "$kind" in
        plain) ;;
        clutter) options+=(--clutter 50) ;;
        hard) options+=(--hard 100) ;;
        later) options+=(--later-survey 365) ;;
        pavement) options+=(--hard 100 --kinds pavement) ;;
        *)
          echo "figure_surveys: no survey kind '$kind'" >&2
          return 2
          ;;
      esac
      workspaces+=("$(survey "${kind}_$seed" "${options[@]}")")
    done
  done
}

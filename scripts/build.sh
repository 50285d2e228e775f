#!/usr/bin/env bash
# Configures and builds the project into build/ (Release), or into the folder given; further
# arguments go to cmake (-DCROSSWALK_SANITIZE=ON, -DCROSSWALK_WERROR=ON, ...). Tests are built
# unless -DCROSSWALK_BUILD_TESTS=OFF is given, and the setting is passed every time so that a
# folder configured one way is not reused the other way. The configure step's own lines (what
# is built, and what is not and why) and any CMake warning are shown; the rest of its chatter
# is not, unless it fails. CROSSWALK_BUILD_JOBS sets the parallel jobs (default: every core),
# for a machine that is shared.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
shift || true
log="$(mktemp)"
trap 'rm -f "$log"' EXIT
if ! cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DCROSSWALK_BUILD_TESTS=ON "$@" \
  >"$log" 2>&1; then
  cat "$log" >&2
  exit 1
fi
awk '/^CMake Warning/ { warning = 1 } /^-- / { warning = 0 } warning || /^-- crosswalk/' "$log"
jobs="${CROSSWALK_BUILD_JOBS:-$(nproc)}"
cmake --build "$build" -j"$jobs"

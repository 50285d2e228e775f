#!/usr/bin/env bash
# Runs clang-tidy (the checks of .clang-tidy) on the product's sources: every .cpp file of app/,
# locate/, condition/, measure/ and common/ but the tests, with the headers of those folders that
# they include, using the compile commands of the build folder given (default build/). The files
# are checked side by side, one clang-tidy per core. Any finding fails it; the CPU time it took
# is printed at the end.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
if [ ! -f "$build/compile_commands.json" ]; then
  echo "no $build/compile_commands.json: build first (scripts/build.sh)" >&2
  exit 1
fi
cd "$root"
files="$(mktemp)"
trap 'rm -f "$files"' EXIT
git ls-files -z 'app/*.cpp' 'locate/*.cpp' 'condition/*.cpp' 'measure/*.cpp' 'common/*.cpp' \
  ':!:*_test.cpp' >"$files"
TIMEFORMAT="clang-tidy: $(tr -cd '\0' <"$files" | wc -c) files in %R s, %U s user and %S s system CPU time"
# Each file's findings, without clang-tidy's count of the compiler's own warnings it left out.
# shellcheck disable=SC2016
check_one='out="$(clang-tidy -p "$1" --quiet "$2" 2>&1)"; status=$?
  out="$(printf "%s\n" "$out" | grep -vE "^[0-9]+ warnings? generated\.$")"
  [ -z "$out" ] || printf "%s\n" "$out"
  exit "$status"'
time xargs -0 -P"$(nproc)" -n1 sh -c "$check_one" check_one "$build" <"$files"

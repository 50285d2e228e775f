#!/usr/bin/env bash
# Builds the fuzz targets with Clang and libFuzzer in build-fuzz/ and runs each one, one after the
# other, for the given number of seconds on a fresh copy of its seed corpus (the repository is not
# written to). Exits non-zero on any finding; the input that caused it is kept under
# build-fuzz/findings/.
#   usage: tools/fuzz/run_fuzz.sh <seconds>
set -euo pipefail

seconds="${1:-}"
if ! [[ "$seconds" =~ ^[0-9]+$ ]] || [ "$seconds" -lt 1 ]; then
  echo "usage: $0 <seconds per target>" >&2
  exit 2
fi

root="$(cd "$(dirname "$0")/../.." && pwd)"
here="$root/tools/fuzz"
build="$root/build-fuzz"
bin="$build/bin"
findings="$build/findings"

echo "fuzz: building the targets in $build" >&2
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCROSSWALK_FUZZ=ON -DCROSSWALK_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target fuzz_settings fuzz_measure fuzz_measure_seeds \
  fuzz_tracks >/dev/null

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$findings" "$work/settings" "$work/measure" "$work/tracks"
cp "$here"/corpus/settings/* "$work/settings/"
cp "$here"/corpus/tracks/* "$work/tracks/"
"$bin/fuzz_measure_seeds" "$work/measure"

export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1}"

status=0
# fuzz_one NAME EXTRA-FLAGS...: runs bin/fuzz_NAME on work/NAME.
fuzz_one() {
  local name="$1"
  shift
  local log="$work/$name.log"
  echo "fuzz: $name for ${seconds} s" >&2
  if (cd "$work" && "$bin/fuzz_$name" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=30 \
      -print_final_stats=1 -artifact_prefix="$findings/$name-" "$@" "$work/$name" 2>"$log"); then
    local runs
    runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")"
    echo "fuzz: $name: ${runs:-?} inputs, no finding" >&2
  else
    echo "fuzz: $name: FINDING (input kept under $findings/)" >&2
    grep -v -e '^#[0-9]' -e 'NEW_FUNC' "$log" | tail -n 80 >&2
    status=1
  fi
}

fuzz_one settings -dict="$here/settings.dict"
fuzz_one measure
fuzz_one tracks -dict="$here/tracks.dict"
exit "$status"

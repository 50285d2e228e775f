#!/usr/bin/env bash
# Retrains the paint segmenter from scratch: generates the training scenes (seeds 1000 to 4999,
# half of them hard kinds; seeds 5000 to 7559 seen from the pavement), trains for the given
# minutes on the CPU and writes the ONNX model.
# Needs Debian's python3-torch and python3-opencv, which neither the build nor the tests need.
#
# Usage: tools/segmenter/train.sh OUT.onnx [MINUTES] [<bin-dir>]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
out="$1"
minutes="${2:-27}"
bin="$(cd "${3:-$root/build/bin}" && pwd)"
data="$(mktemp -d)"
trap 'rm -rf "$data"' EXIT
for k in 0 1 2 3 4 5 6 7; do
  "$bin/crosswalk_paint_scenes" "$data" $((1000 + k * 500)) 500 384 50 &
done
wait
for k in 0 1 2 3 4 5 6 7; do
  "$bin/crosswalk_paint_scenes" "$data" $((5000 + k * 320)) 320 384 0 100 &
done
wait
/usr/bin/python3 "$root/tools/segmenter/train.py" "$data" "$out" --minutes "$minutes" --threads 8 --loaders 5

#!/usr/bin/env bash
# How much of a stopped run a resume does again. A generated survey is run by crosswalk with
# every hardware thread and the diagnostic images on, killed with SIGKILL at several moments of
# its run, and resumed with crosswalk --resume. A photo's detection image is written as soon as
# its templates are matched, the bulk of its work, so the photos processed twice are those with a
# detection image after the kill less those whose lines the resume keeps. Each resumed output
# tree is compared with the one of a run that never stopped.
#
#   tools/bench/resume_redo.sh [--photos N] [BUILD_DIR]
#
# N defaults to 600; BUILD_DIR to build/. The runs use every core: run it on a quiet machine.
set -euo pipefail

photos=600
while [ $# -gt 0 ]; do
  case "$1" in
    --photos) photos="$2"; shift 2 ;;
    -h|--help) sed -n '2,12p' "$0"; exit 0 ;;
    *) break ;;
  esac
done
root="$(cd "$(dirname "$0")/../.." && pwd)"
bin="$(cd "${1:-$root/build}" && pwd)/bin"
work="$(mktemp -d /tmp/cw_resume_redo.XXXXXX)"
trap 'rm -rf "$work"' EXIT

now() { date +%s.%N; }
"$bin/crosswalk_generate" "$work/ws" --photos "$photos" --seed 11 >/dev/null 2>&1
sed -i 's/"save_image": false/"save_image": true/' "$work/ws/input/config.json"
cd "$work/ws/run"
clear_output() { find ../output -mindepth 1 -delete; }

t0=$(now)
"$bin/crosswalk" >/dev/null 2>&1
t1=$(now)
whole=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.2f", b - a }')
cp -a ../output "$work/reference"
echo "$photos generated photos, $(nproc) hardware threads: an uninterrupted run takes $whole s"
printf "%8s %8s %8s %8s %8s %12s %s\n" "killed" "lines" "kept" "matched" "twice" "resume s" "tree"

for share in 10 25 50 75 90; do
  clear_output
  "$bin/crosswalk" >/dev/null 2>&1 &
  pid=$!
  sleep "$(awk -v w="$whole" -v s="$share" 'BEGIN { printf "%.2f", w * s / 100 }')"
  kill -KILL "$pid"
  wait "$pid" 2>/dev/null || true
  lines=$(wc -l <../output/results.txt)
  matched=$( (find ../output/img_detected -name '*.jpg' ! -name '.*' 2>/dev/null || true) | wc -l)
  r0=$(now)
  "$bin/crosswalk" --resume >/dev/null 2>"$work/resume.err"
  r1=$(now)
  kept=$(sed -n 's/^crosswalk: resuming the stopped run: \([0-9]*\) photo.*/\1/p' "$work/resume.err")
  kept=${kept:-0}
  if diff -r -x .crosswalk-run.json "$work/reference" ../output >/dev/null; then
    tree="byte-identical"
  else
    tree="DIFFERENT"
  fi
  printf "%7s%% %8d %8d %8d %8d %12.2f %s\n" "$share" "$lines" "$kept" "$matched" \
    $((matched - kept)) "$(awk -v a="$r0" -v b="$r1" 'BEGIN { print b - a }')" "$tree"
done

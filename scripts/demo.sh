#!/usr/bin/env bash
# Sets up, builds, generates the sample workspace (once) and runs crosswalk in it.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh" "$root/build" -DCROSSWALK_BUILD_TESTS=OFF >&2

sample="$root/sample"
if [ ! -f "$sample/input/config.json" ]; then
  echo "Generating the sample workspace in $sample" >&2
  "$root/build/bin/crosswalk_generate" "$sample" --seed 7 >&2
fi
mkdir -p "$sample/output" "$sample/run"

cd "$sample/run"
"$root/build/bin/crosswalk"

echo
echo "Results ($sample/output/results.txt):"
cat "$sample/output/results.txt"
echo
echo "Diagnostic images, one folder per stage, under $sample/output/:"
for d in "$sample"/output/*/; do
  [ -d "$d" ] && printf '  %-24s %s files\n' "$(basename "$d")" "$(ls "$d" | wc -l)"
done
if [ -x "$root/build/bin/crosswalk_report" ]; then
  "$root/build/bin/crosswalk_report" >&2 && echo "Review page: $sample/output/report/index.html"
fi

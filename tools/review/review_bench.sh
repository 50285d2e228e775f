#!/usr/bin/env bash
# Figures of the review server for docs/performance.md, not a test: the page with its check view
# opening in Chromium, and a save's answer time on a checks.csv of one check per photo. Works on
# a copy of a workspace that crosswalk_report has made a report in (2,000 photos for the
# figures: crosswalk_generate WS --photos 2000, then crosswalk and crosswalk_report in WS/run).
# usage: review_bench.sh BUILD_BIN_FOLDER WORKSPACE [SAVES]
set -euo pipefail
bin="$(cd "$1" && pwd)"
here="$(cd "$(dirname "$0")" && pwd)"
saves="${3:-200}"
work="$(mktemp -d)"
pid=""
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT
mkdir -p "$work/ws"
cp -a "$2/output" "$2/input" "$2/run" "$work/ws/"
rm -f "$work/ws/output/report/checks.csv"
(cd "$work/ws/run" && exec "$bin/crosswalk_review" --port 0 >"$work/out") &
pid=$!
for _ in $(seq 100); do grep -q '^http' "$work/out" 2>/dev/null && break; sleep 0.05; done
base="$(head -1 "$work/out")"
base="${base%/}"

mkdir -p "$work/node"
cp "$here/browser_test/package.json" "$here/browser_test/package-lock.json" \
  "$here/browser_test/page_open.mjs" "$work/node/"
(cd "$work/node" && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
node "$work/node/page_open.mjs" "$base/" 5

# One check per photo, then saves timed one after the other, each rewriting the whole file.
curl -s "$base/api/photos" | perl -MJSON::PP -0e '
  print "name,verdict,stripes,wear_class,note,checked_at\n";
  print "$_->{name},sound,7,2,seen on the photo,2027-01-04T09:30:00Z\n"
    for @{decode_json(<STDIN>)->{photos}}' >"$work/ws/output/report/checks.csv"
checks="$(($(wc -l <"$work/ws/output/report/checks.csv") - 1))"
names="$(sed -n "2,$((saves + 1))p" "$work/ws/output/report/checks.csv" | cut -d, -f1)"
while IFS= read -r n; do
  curl -s -o /dev/null -w '%{time_total}\n' -H 'Content-Type: application/json' \
    --data-binary "{\"name\":\"$n\",\"verdict\":\"repaint\",\"stripes\":8,\"wear_class\":3,\"note\":null}" \
    "$base/api/checks"
done <<<"$names" | sort -n | awk -v checks="$checks" '{ t[NR] = $1 * 1000 } END {
  printf "save on a file of %d checks: median %.1f ms, 95th percentile %.1f ms, slowest %.1f ms over %d saves\n",
    checks, t[int((NR + 1) / 2)], t[int(NR * 0.95 + 0.5)], t[NR], NR }'

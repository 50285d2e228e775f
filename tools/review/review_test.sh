#!/usr/bin/env bash
# The review server for real, on a copy of a workspace that crosswalk_report has made a report
# in: a port in use and a workspace without a report, the hostile requests (each with its
# status, none writing anything), saves and a hand-edited line that stops them, saves from two
# clients at once, SIGKILL while saves run, then the check view driven by keyboard in Chromium
# (browser_test/check_view.mjs through playwright-core from npm).
# usage: review_test.sh BUILD_BIN_FOLDER WORKSPACE SCREENSHOT.png
set -euo pipefail
bin="$(cd "$1" && pwd)"
here="$(cd "$(dirname "$0")" && pwd)"
screenshot="$(realpath -m "$3")"
work="$(mktemp -d)"
server_pid=""
# A server still running at the end is stopped; its status on SIGTERM is no failure of the test.
cleanup() {
  if [ -n "$server_pid" ]; then
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "review_test: $*" >&2; exit 1; }

ws="$work/ws"
cp -a "$2" "$ws"
run="$ws/run"
checks="$ws/output/report/checks.csv"
rm -f "$checks"

# Starts the server on a free port in the workspace; sets server_pid and base.
start_server() {
  rm -f "$work/server.out"
  (cd "$run" && exec "$bin/crosswalk_review" --port "${1:-0}" >"$work/server.out" 2>"$work/server.err") &
  server_pid=$!
  for _ in $(seq 100); do
    base="$(grep -m1 -E '^http://127\.0\.0\.1:[0-9]+/$' "$work/server.out" 2>/dev/null || true)"
    [ -n "$base" ] && break
    kill -0 "$server_pid" 2>/dev/null || fail "the server did not start: $(cat "$work/server.err")"
    sleep 0.05
  done
  [ -n "$base" ] || fail "the server printed no address"
  base="${base%/}"
  port="${base#http://127.0.0.1:}"
}
stop_server() {
  kill "$server_pid" 2>/dev/null || true
  wait "$server_pid" 2>/dev/null || true
  server_pid=""
}

# A workspace without a report.
mkdir -p "$work/bare/run" "$work/bare/output"
set +e
(cd "$work/bare/run" && "$bin/crosswalk_review" --port 0 >/dev/null 2>"$work/bare.err")
status=$?
set -e
[ "$status" = 2 ] || fail "without a report the status is $status, not 2"
grep -q "run crosswalk_report first" "$work/bare.err" || fail "without a report: $(cat "$work/bare.err")"

start_server
echo "review server at $base"
# A second server on the same port is told the port is taken.
set +e
(cd "$run" && timeout 5 "$bin/crosswalk_review" --port "$port" >/dev/null 2>"$work/second.err")
status=$?
set -e
[ "$status" = 2 ] || fail "a second server on port $port: status $status, not 2"
grep -q "in use" "$work/second.err" || fail "a second server: $(cat "$work/second.err")"

# The hostile requests: each gets its status, and nothing is written.
ln -s /etc/passwd "$ws/input/crosswalk/link_out.JPG"
mkdir -p "$ws/output/report/thumbs/img_PCA"
ln -s ../../../../input/config.json "$ws/output/report/thumbs/img_PCA/link_out.jpg"
big="$(head -c 70000 /dev/zero | tr '\0' 'a')"
long_note="$(head -c 501 /dev/zero | tr '\0' 'n')"
name="$(curl -s "$base/api/photos" | perl -MJSON::PP -0e 'print decode_json(<STDIN>)->{photos}[0]{name}')"
[ -n "$name" ] || fail "GET /api/photos gave no photo"
snapshot() { (cd "$ws" && find output input -printf '%p %s %T@\n' | sort); }
before="$(snapshot)"
table="$work/hostile.txt"
: >"$table"
# hostile EXPECTED WHAT CURL_ARGS...
hostile() {
  local expected="$1" what="$2"
  shift 2
  local got
  got="$(curl -s -o "$work/body" -w '%{http_code}' "$@")"
  printf '%-4s %-4s %s\n' "$expected" "$got" "$what" >>"$table"
  [ "$got" = "$expected" ] || fail "$what: status $got, not $expected: $(cat "$work/body")"
}
json='Content-Type: application/json'
ok_body="{\"name\":\"$name\",\"verdict\":\"repaint\",\"stripes\":5,\"wear_class\":null,\"note\":null}"
hostile 421 "GET / with Host: rebinding.invalid:$port (DNS rebinding)" -H "Host: rebinding.invalid:$port" "$base"
hostile 421 "GET / with Host: localhost:$port" -H "Host: localhost:$port" "$base"
hostile 421 "POST a valid check with Host: rebinding.invalid, 70 KB body" -H "Host: rebinding.invalid" \
  -H "$json" --data-binary "$big" "$base/api/checks"
hostile 404 "GET /../input/config.json" --path-as-is "$base/../input/config.json"
hostile 404 "GET /img_gray/../../input/config.json" --path-as-is "$base/img_gray/../../input/config.json"
hostile 404 "GET /%2e%2e/input/config.json" --path-as-is "$base/%2e%2e/input/config.json"
hostile 404 "GET /photos/..%2F..%2Fconfig.json (encoded slashes)" "$base/photos/..%2F..%2Fconfig.json"
hostile 404 "GET /photos/%2Fetc%2Fpasswd (absolute path)" "$base/photos/%2Fetc%2Fpasswd"
hostile 404 "GET //etc/passwd" --path-as-is "${base}/etc/passwd"
hostile 404 "GET /photos/link_out.JPG (symbolic link out)" "$base/photos/link_out.JPG"
hostile 404 "GET /thumbs/img_PCA/link_out.jpg (symbolic link out)" "$base/thumbs/img_PCA/link_out.jpg"
hostile 404 "GET /photos/nothing.JPG (not in the listing)" "$base/photos/nothing.JPG"
hostile 404 "GET /json_detected(after)/$name.json (no folder the page shows)" \
  "$base/json_detected(after)/$name.json"
hostile 404 "GET /config.json" "$base/config.json"
hostile 404 "POST /api/other with a foreign Origin" -H "Origin: http://rebinding.invalid" -H "$json" \
  --data-binary "$ok_body" "$base/api/other"
hostile 403 "POST /api/checks with Origin: http://rebinding.invalid" -H "Origin: http://rebinding.invalid" \
  -H "$json" --data-binary "$ok_body" "$base/api/checks"
hostile 403 "POST /api/checks with Origin: null" -H "Origin: null" -H "$json" \
  --data-binary "$ok_body" "$base/api/checks"
hostile 403 "POST /api/checks with Origin: http://localhost:$port" -H "Origin: http://localhost:$port" \
  -H "$json" --data-binary "$ok_body" "$base/api/checks"
hostile 413 "POST /api/checks with a 70 KB body" -H "$json" --data-binary "$big" "$base/api/checks"
hostile 413 "POST /api/checks with a 70 KB chunked body" -H "$json" -H "Transfer-Encoding: chunked" \
  --data-binary "$big" "$base/api/checks"
hostile 400 "POST a body that is not JSON" -H "$json" --data-binary "not json" "$base/api/checks"
hostile 400 "POST a name that is no row" -H "$json" \
  --data-binary '{"name":"no such photo","verdict":"sound"}' "$base/api/checks"
hostile 400 "POST stripes 100" -H "$json" \
  --data-binary "{\"name\":\"$name\",\"verdict\":\"sound\",\"stripes\":100}" "$base/api/checks"
hostile 400 "POST stripes 2.5" -H "$json" \
  --data-binary "{\"name\":\"$name\",\"verdict\":\"sound\",\"stripes\":2.5}" "$base/api/checks"
hostile 400 "POST verdict \"worn\"" -H "$json" \
  --data-binary "{\"name\":\"$name\",\"verdict\":\"worn\"}" "$base/api/checks"
hostile 400 "POST wear_class 9" -H "$json" \
  --data-binary "{\"name\":\"$name\",\"verdict\":\"sound\",\"wear_class\":9}" "$base/api/checks"
hostile 400 "POST a note of 501 characters" -H "$json" \
  --data-binary "{\"name\":\"$name\",\"verdict\":\"sound\",\"note\":\"$long_note\"}" "$base/api/checks"
hostile 405 "PUT /api/checks" -X PUT -H "$json" --data-binary "$ok_body" "$base/api/checks"
[ "$(snapshot)" = "$before" ] || fail "a refused request changed the workspace"
[ ! -e "$checks" ] || fail "a refused request wrote $checks"
echo "hostile requests (expected, got, request):"
cat "$table"

# A script without an Origin saves; a hand-edited bad line stops every save and is kept.
hostile 200 "POST a check from a script" -H "$json" --data-binary "$ok_body" "$base/api/checks"
grep -q "^$name,repaint,5,,," "$checks" || fail "the saved check is not in $checks"
printf 'name,verdict,stripes,wear_class,note,checked_at\nhand,worn out,,,,x\n' >>"$checks"
cp "$checks" "$work/edited.csv"
hostile 409 "POST while checks.csv has a bad line" -H "$json" --data-binary "$ok_body" "$base/api/checks"
grep -q "line 3" "$work/body" || fail "the refusal does not name the line: $(cat "$work/body")"
cmp -s "$checks" "$work/edited.csv" || fail "the bad line was rewritten away"
curl -s "$base/api/checks" | grep -q 'line 3' || fail "GET /api/checks does not name the bad line"
(cd "$run" && "$bin/crosswalk_report" >/dev/null 2>"$work/report.err") || fail "crosswalk_report failed"
grep -q "checks.csv line 3" "$work/report.err" || fail "the report does not name the bad line"
cmp -s "$checks" "$work/edited.csv" || fail "crosswalk_report wrote checks.csv"
rm "$checks"

# Saves from two clients at once all stand.
names="$(curl -s "$base/api/photos" | perl -MJSON::PP -0e 'print "$_->{name}\n" for @{decode_json(<STDIN>)->{photos}}')"
save_all() {  # <verdict>: every photo, one after the other
  while IFS= read -r n; do
    curl -s -o /dev/null -w '%{http_code}\n' -H "$json" \
      --data-binary "{\"name\":\"$n\",\"verdict\":\"$1\",\"stripes\":null,\"wear_class\":null,\"note\":null}" \
      "$base/api/checks"
  done <<<"$names"
}
save_all sound >"$work/a.codes" &
save_all sound >"$work/b.codes"
wait $!
[ "$(sort -u "$work/a.codes" "$work/b.codes")" = 200 ] || fail "a save from two clients failed"
[ "$(($(wc -l <"$checks") - 1))" = "$(wc -l <<<"$names")" ] || fail "saves from two clients were lost"

# SIGKILL while saves run: checks.csv is whole after every kill.
for round in 1 2 3 4 5; do
  (for i in $(seq 40); do save_all "$([ $((i % 2)) = 0 ] && echo repaint || echo 'cannot tell')"; done) \
    >/dev/null 2>&1 &
  loop=$!
  sleep "0.$((RANDOM % 5 + 1))"
  kill -KILL "$server_pid"
  wait "$server_pid" 2>/dev/null || true
  kill "$loop" 2>/dev/null || true
  wait "$loop" 2>/dev/null || true
  start_server "$port"
  curl -s "$base/api/checks" | perl -MJSON::PP -0e '
    my $d = decode_json(<STDIN>); exit(defined $d->{problem} ? 1 : 0)' ||
    fail "after a SIGKILL (round $round) checks.csv is not whole: $(cat "$checks")"
  [ "$(($(wc -l <"$checks") - 1))" = "$(wc -l <<<"$names")" ] ||
    fail "after a SIGKILL (round $round) a check was lost"
done
echo "SIGKILL during saves, 5 times: checks.csv whole each time"
# A new run of crosswalk leaves the checks in place.
cp "$checks" "$work/kept.csv"
(cd "$run" && "$bin/crosswalk" >/dev/null 2>&1) || fail "crosswalk failed in the copy"
cmp -s "$checks" "$work/kept.csv" || fail "a new run of crosswalk changed checks.csv"
rm -f "$checks" "$ws/input/crosswalk/link_out.JPG" "$ws/output/report/thumbs/img_PCA/link_out.jpg"

# The check view in Chromium, driven by keyboard.
node_dir="$work/node"
mkdir -p "$node_dir"
cp "$here/browser_test/package.json" "$here/browser_test/package-lock.json" \
  "$here/browser_test/check_view.mjs" "$node_dir/"
(cd "$node_dir" && npm ci --no-audit --no-fund --loglevel=error >/dev/null) ||
  fail "npm could not install playwright-core"
node "$node_dir/check_view.mjs" "$base/" "$run" "$bin/crosswalk_report" "$screenshot" ||
  fail "the check view in Chromium"
grep -q $',yes\r$' "$ws/output/report/repaint.csv" || fail "repaint.csv marks no check by eye"
head -1 "$ws/output/report/results.csv" | grep -q ',checked_verdict,checked_stripes,checked_wear_class' ||
  fail "results.csv has no checked_ columns"
echo "review_test: passed"

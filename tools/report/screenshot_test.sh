#!/usr/bin/env bash
# Opens a run's review page in headless Chromium, saves a screenshot of it and checks that the
# page shows one row per results line, both with its script running and without it.
#
# Usage: tools/report/screenshot_test.sh <workspace> [<screenshot.png>]
#   <workspace> holds output/results.txt and output/report/index.html (crosswalk_report run in
#   <workspace>/<some folder>). The screenshot goes to <workspace>/output/report/screenshot.png
#   unless a path is given.
set -euo pipefail

workspace=${1:?usage: screenshot_test.sh <workspace> [<screenshot.png>]}
results="$workspace/output/results.txt"
page="$workspace/output/report/index.html"
shot=${2:-$workspace/output/report/screenshot.png}

fail() {
  echo "screenshot_test: $*" >&2
  exit 1
}

[ -f "$results" ] || fail "no $results"
[ -f "$page" ] || fail "no $page; run crosswalk_report first"

# Chromium from the distribution's packages; installed here when missing and we may.
browser=$(command -v chromium || command -v chromium-browser || true)
if [ -z "$browser" ]; then
  if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null; then
    echo "screenshot_test: installing chromium" >&2
    apt-get update -qq >&2
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq chromium >&2
    browser=$(command -v chromium) || fail "chromium did not install"
  else
    fail "chromium is not installed (apt-get install -y chromium)"
  fi
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# file:// URL of the page, each byte outside the unreserved set percent-encoded.
url_path() {
  local s=$1 out="" c i
  local LC_ALL=C
  for ((i = 0; i < ${#s}; i++)); do
    c=${s:i:1}
    case "$c" in
      [A-Za-z0-9._~/-]) out+=$c ;;
      *) out+=$(printf '%%%02X' "'$c") ;;
    esac
  done
  printf '%s' "$out"
}
url="file://$(url_path "$(realpath "$page")")"

# Each call gets a new, empty profile so that nothing from an earlier run is reused.
run_browser() {
  local profile
  profile=$(mktemp -d "$work/profile.XXXXXX")
  local flags=(--headless --disable-gpu --disable-quic --no-first-run
    --disable-background-networking --disable-component-update --disable-sync
    --user-data-dir="$profile")
  if [ "$(id -u)" = 0 ]; then flags+=(--no-sandbox); fi
  timeout 120 "$browser" "${flags[@]}" "$@" 2>>"$work/browser.log"
}

count_rows() { { grep -o '<tr data-row="' "$1" || true; } | wc -l | tr -d ' '; }

expected=$(awk 'END { print NR }' "$results")

mkdir -p "$(dirname "$shot")"
rm -f "$shot"
run_browser --screenshot="$shot" --window-size=1400,1800 --virtual-time-budget=5000 "$url" \
  >/dev/null || { cat "$work/browser.log" >&2; fail "chromium could not take the screenshot"; }
[ -s "$shot" ] || { cat "$work/browser.log" >&2; fail "no screenshot written"; }
[ "$(head -c 8 "$shot" | od -An -tx1 | tr -d ' \n')" = "89504e470d0a1a0a" ] ||
  fail "$shot is not a PNG image"

run_browser --dump-dom --virtual-time-budget=5000 "$url" >"$work/dom.html" ||
  { cat "$work/browser.log" >&2; fail "chromium could not load the page"; }
# Without script: the same page with its script element removed (a browser told not to run
# scripts cannot dump its DOM).
perl -0pe 's{<script>.*?</script>}{}gs' "$page" >"$work/noscript.html"
grep -q '<script' "$work/noscript.html" && fail "could not strip the script from the page"
run_browser --dump-dom "file://$(url_path "$work/noscript.html")" >"$work/dom_noscript.html" ||
  { cat "$work/browser.log" >&2; fail "chromium could not load the page without script"; }

# Sorting: a copy of the page with a checker appended that presses each sort button and notes on
# the <html> element whether every group came out in the expected order.
cat >"$work/sortcheck.js" <<'EOF_JS'
<script>
(function () {
  var problems = [];
  var collator = new Intl.Collator(undefined, {numeric: true, sensitivity: 'variant'});
  function rows(group) {
    return Array.prototype.slice.call(
        document.querySelectorAll('table[data-group="' + group + '"] > tbody > tr'));
  }
  function press(key) {
    var b = document.querySelector('#sortbar button[data-key="' + key + '"]');
    if (!b) { problems.push('no ' + key + ' button'); return; }
    b.click();
  }
  function expectOrder(label, group, before) {
    var r = rows(group);
    for (var i = 1; i < r.length; ++i) {
      if (!before(r[i - 1], r[i])) {
        problems.push(label + ' in ' + group + ' at row ' + i);
        return;
      }
    }
  }
  function num(tr, key) { return parseFloat(tr.getAttribute('data-' + key)); }
  function order(tr) { return +tr.getAttribute('data-order'); }
  var total = document.querySelectorAll('tr[data-row]').length;
  var groups = ['measured', 'error', 'unreadable'];
  press('name');
  groups.forEach(function (g) {
    expectOrder('name', g, function (a, b) {
      return collator.compare(a.getAttribute('data-name'), b.getAttribute('data-name')) <= 0;
    });
  });
  press('wear');
  expectOrder('wear, worst first', 'measured', function (a, b) {
    return num(a, 'wear') >= num(b, 'wear');
  });
  press('wear');
  expectOrder('wear, least first', 'measured', function (a, b) {
    return num(a, 'wear') <= num(b, 'wear');
  });
  press('stripes');
  expectOrder('stripes', 'measured', function (a, b) {
    return num(a, 'stripes') >= num(b, 'stripes');
  });
  press('default');
  groups.forEach(function (g) {
    expectOrder('default', g, function (a, b) { return order(a) < order(b); });
  });
  if (document.querySelectorAll('tr[data-row]').length !== total) problems.push('rows lost');
  document.documentElement.setAttribute('data-sort-check',
      problems.length ? 'fail: ' + problems.join('; ') : 'ok');
})();
</script>
EOF_JS
CHECK="$work/sortcheck.js" perl -0pe 'BEGIN { local $/; open(my $f, "<", $ENV{CHECK}) or die; $js = <$f>; }
           s{</body>}{$js</body>}' "$page" >"$work/sortcheck.html" 2>/dev/null ||
  fail "could not prepare the sort check"
run_browser --dump-dom "file://$(url_path "$work/sortcheck.html")" >"$work/dom_sorted.html" ||
  { cat "$work/browser.log" >&2; fail "chromium could not load the sort check"; }

rows=$(count_rows "$work/dom.html")
rows_noscript=$(count_rows "$work/dom_noscript.html")
status=0
if [ "$rows" != "$expected" ]; then
  echo "screenshot_test: $rows rows on the page, $expected lines in $results" >&2
  status=1
fi
if [ "$rows_noscript" != "$expected" ]; then
  echo "screenshot_test: $rows_noscript rows without script, $expected lines in $results" >&2
  status=1
fi
# The sort buttons exist only once the page's own script has run without error.
if ! grep -q 'data-key="wear"' "$work/dom.html"; then
  echo "screenshot_test: the page's script did not run" >&2
  status=1
fi
sort_check=$(grep -o 'data-sort-check="[^"]*"' "$work/dom_sorted.html" || true)
if [ "$sort_check" != 'data-sort-check="ok"' ]; then
  echo "screenshot_test: sorting: ${sort_check:-the check did not run}" >&2
  status=1
fi
[ "$status" = 0 ] || exit 1
echo "screenshot_test: $rows rows for $expected results lines; screenshot $shot"

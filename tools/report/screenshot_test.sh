#!/usr/bin/env bash
# Opens a run's review page in headless Chromium, saves a screenshot of it and checks that the
# page shows one row per results line, both with its script running and without it; that the
# sort buttons order every group; that the map shows one point per photo with a position (the
# features of crossings.geojson); that the filter shows the rows to check and only those (the
# rows that results.csv marks "yes" in its check column); and, when the report compared two
# surveys, that the comparison lists every pair of results.csv.
#
# Usage: tools/report/screenshot_test.sh <workspace> [<screenshot.png>]
#   <workspace> holds output/results.txt and output/report/index.html (crosswalk_report run in
#   <workspace>/<some folder>). The screenshot goes to <workspace>/output/report/screenshot.png
#   unless a path is given.
set -euo pipefail

workspace=${1:?usage: screenshot_test.sh <workspace> [<screenshot.png>]}
results="$workspace/output/results.txt"
page="$workspace/output/report/index.html"
table="$workspace/output/report/results.csv"
geojson="$workspace/output/report/crossings.geojson"
shot=${2:-$workspace/output/report/screenshot.png}

fail() {
  echo "screenshot_test: $*" >&2
  exit 1
}

[ -f "$results" ] || fail "no $results"
[ -f "$page" ] || fail "no $page; run crosswalk_report first"
[ -f "$table" ] || fail "no $table"
[ -f "$geojson" ] || fail "no $geojson"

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
# shellcheck source=browser.sh
source "$(dirname "$0")/browser.sh"
url=$(file_url "$page")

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
run_browser --dump-dom "$(file_url "$work/noscript.html")" >"$work/dom_noscript.html" ||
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
  var groups = ['check', 'measured', 'error', 'unreadable'];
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

  // The filter: on, only the flagged rows and their points stay visible; off, all come back.
  function shown(selector) {
    return Array.prototype.slice.call(document.querySelectorAll(selector)).filter(function (e) {
      return getComputedStyle(e).display !== 'none';
    });
  }
  var filter = document.querySelector('#sortbar button[data-filter="check"]');
  var result = 'no filter button';
  if (filter) {
    filter.click();
    var visible = shown('tr[data-row]');
    var stray = visible.filter(function (tr) { return !tr.hasAttribute('data-flagged'); });
    var points = shown('svg.map circle.pt');
    var strayPoints = points.filter(function (c) { return !c.classList.contains('chk'); });
    result = visible.length + ' rows, ' + stray.length + ' unflagged, ' + strayPoints.length +
        ' unflagged points';
    filter.click();
    if (shown('tr[data-row]').length !== total) result += ', rows stay hidden after the second press';
  }
  document.documentElement.setAttribute('data-filter-check', result);
})();
</script>
EOF_JS
CHECK="$work/sortcheck.js" perl -0pe 'BEGIN { local $/; open(my $f, "<", $ENV{CHECK}) or die; $js = <$f>; }
           s{</body>}{$js</body>}' "$page" >"$work/sortcheck.html" 2>/dev/null ||
  fail "could not prepare the sort check"
run_browser --dump-dom "$(file_url "$work/sortcheck.html")" >"$work/dom_sorted.html" ||
  { cat "$work/browser.log" >&2; fail "chromium could not load the sort check"; }

# What the report's own tables say the page must show. results.csv is read with a small RFC 4180
# reader, since names may hold commas and quotes.
csv_count() {  # <column> <regex>: rows of results.csv whose cell in <column> matches
  perl -e '
    my ($column, $pattern) = @ARGV;
    local $/;
    my $text = <STDIN>;
    my (@records, @row);
    while ($text =~ /\G(?:"((?:[^"]|"")*)"|([^,\r\n"]*))(,|\r?\n|\z)/gc) {
      push @row, defined $1 ? $1 =~ s/""/"/gr : $2;
      next if $3 eq ",";
      push @records, [@row] unless @row == 1 && $row[0] eq "";
      @row = ();
      last if $3 eq "";
    }
    my @head = @{shift @records};
    my ($col) = grep { $head[$_] eq $column } 0 .. $#head;
    if (!defined $col) { print "none"; exit }
    print scalar grep { defined $_->[$col] && $_->[$col] =~ /^(?:$pattern)$/ } @records;
  ' "$1" "$2" <"$table"
}
features=$({ grep -o '"type": "Feature"' "$geojson" || true; } | wc -l | tr -d ' ')
flagged=$(csv_count check yes)
pairs=$(csv_count paired_by 'position|name')
points=$({ grep -o '<circle class="pt' "$work/dom.html" || true; } | wc -l | tr -d ' ')
pair_rows=$({ grep -o '<tr data-pair="' "$work/dom.html" || true; } | wc -l | tr -d ' ')
filter_check=$(grep -o 'data-filter-check="[^"]*"' "$work/dom_sorted.html" || true)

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
if [ "$points" != "$features" ]; then
  echo "screenshot_test: $points points on the map, $features features in $geojson" >&2
  status=1
fi
if [ "$filter_check" != "data-filter-check=\"$flagged rows, 0 unflagged, 0 unflagged points\"" ]; then
  echo "screenshot_test: filter: ${filter_check:-the check did not run}; $table marks $flagged" >&2
  status=1
fi
comparison="no comparison"
if [ "$pairs" != none ]; then
  comparison="$pair_rows pairs"
  if [ "$pair_rows" != "$pairs" ]; then
    echo "screenshot_test: $pair_rows pairs in the comparison, $pairs in $table" >&2
    status=1
  fi
elif [ "$pair_rows" != 0 ]; then
  echo "screenshot_test: a comparison section without a comparison in $table" >&2
  status=1
fi
[ "$status" = 0 ] || exit 1
echo "screenshot_test: $rows rows for $expected results lines, $points map points," \
  "$flagged to check, $comparison; screenshot $shot"

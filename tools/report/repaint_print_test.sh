#!/usr/bin/env bash
# Checks the repaint list of a report in headless Chromium: that the review page's repaint
# section and the printable page repaint.html list exactly the rows of repaint.csv, in its order;
# that repaint.html has no buttons or other controls; and that Chromium's print of it to PDF
# keeps every row of the list on one page.
#
# Usage: tools/report/repaint_print_test.sh [--min-pages N] <workspace>
#   <workspace> holds output/report/index.html, repaint.csv and repaint.html (crosswalk_report
#   run in <workspace>/<some folder>). With --min-pages, the print must fill at least N pages,
#   so that there is a page break that could split a row.
#
# How a split row is seen: Chromium writes a tagged PDF, whose structure tree has one TR element
# per table row and, under it, the marked content of the row with the page it is drawn on. A row
# whose content lies on two pages is split. The check is shown to see splits: a copy of the page
# whose photos are replaced by tall text, printed without the rule that keeps rows whole, must
# come out with split rows, and printed with the rule, without.
set -euo pipefail

min_pages=1
if [ "${1:-}" = --min-pages ]; then
  min_pages=${2:?--min-pages needs a number}
  shift 2
fi
workspace=${1:?usage: repaint_print_test.sh [--min-pages N] <workspace>}
report="$workspace/output/report"
page="$report/index.html"
table="$report/repaint.csv"
printable="$report/repaint.html"

fail() {
  echo "repaint_print_test: $*" >&2
  exit 1
}

for f in "$page" "$table" "$printable"; do
  [ -f "$f" ] || fail "no $f; run crosswalk_report first"
done
browser=$(command -v chromium || command -v chromium-browser || true)
[ -n "$browser" ] || fail "chromium is not installed (apt-get install -y chromium)"
command -v pdftotext >/dev/null || fail "pdftotext is not installed (apt-get install -y poppler-utils)"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# shellcheck source=browser.sh
source "$(dirname "$0")/browser.sh"

# --- The rows on the pages against repaint.csv --------------------------------------------------
# A copy of a page with a checker appended, which reads repaint.csv (embedded as a string) and
# compares each of its rows with the page's row of the same place: rank, name, wear, class,
# priority area, change a year and whether it was checked by eye, as the browser renders them. The outcome goes into an
# attribute of the <html> element.
cat >"$work/rowcheck.js" <<'EOF_JS'
<script>
(function () {
  function parseCsv(text) {
    var rows = [], row = [], field = '', i = 0, quoted = false;
    while (i < text.length) {
      var c = text[i];
      if (quoted) {
        if (c === '"' && text[i + 1] === '"') { field += '"'; i += 2; continue; }
        if (c === '"') { quoted = false; i++; continue; }
        field += c; i++; continue;
      }
      if (c === '"') { quoted = true; i++; continue; }
      if (c === ',') { row.push(field); field = ''; i++; continue; }
      if (c === '\r' || c === '\n') {
        row.push(field); field = '';
        rows.push(row); row = [];
        i += (c === '\r' && text[i + 1] === '\n') ? 2 : 1;
        continue;
      }
      field += c; i++;
    }
    if (field !== '' || row.length) { row.push(field); rows.push(row); }
    return rows;
  }
  function text(tr, selector) {
    var e = tr.querySelector(selector);
    return e ? e.textContent.trim() : null;
  }
  var problems = [];
  var records = parseCsv(window.REPAINT_CSV);
  var head = records.shift();
  var col = {};
  head.forEach(function (h, i) { col[h] = i; });
  var trs = Array.prototype.slice.call(document.querySelectorAll(window.REPAINT_ROWS));
  if (trs.length !== records.length) {
    problems.push(trs.length + ' rows on the page, ' + records.length + ' in repaint.csv');
  }
  for (var i = 0; i < Math.min(trs.length, records.length); ++i) {
    var r = records[i], tr = trs[i];
    var area = text(tr, 'td.area .an');
    var rate = text(tr, 'td.rate');
    // The wear cell holds the wear (a dash for none) and, for a crossing checked by eye, a note
    // saying so; the class cell a dash for no class.
    var wear = tr.querySelector('td.wear');
    var wearText = wear && wear.firstChild && wear.firstChild.nodeType === 3
        ? wear.firstChild.textContent.trim() : null;
    var eye = wear && wear.querySelector('.note.eye') ? 'yes' : '';
    var seen = [text(tr, 'td.rank'), text(tr, 'td.name'), wearText, text(tr, 'td.cls'),
                area === null ? '' : area, rate === '\u2013' ? '' : rate, eye];
    var want = [r[col.rank], r[col.name],
                r[col.wear_percent] === '' ? '\u2013' : r[col.wear_percent] + '%',
                r[col.wear_class] === '' ? '\u2013' : r[col.wear_class],
                r[col.priority_area], r[col.wear_change_per_year], r[col.checked_by_eye]];
    if (JSON.stringify(seen) !== JSON.stringify(want)) {
      problems.push('row ' + (i + 1) + ': page ' + JSON.stringify(seen) + ', repaint.csv ' +
                    JSON.stringify(want));
    }
  }
  document.documentElement.setAttribute('data-row-check',
      problems.length ? 'fail: ' + problems.join('; ') : 'ok ' + trs.length);
})();
</script>
EOF_JS

# Writes <copy> from <html> with the checker added, for the rows <selector>.
with_row_check() {  # <html> <selector> <copy>
  CSV="$table" CHECK="$work/rowcheck.js" ROWS="$2" perl -0pe '
    BEGIN {
      local $/;
      open(my $c, "<:raw", $ENV{CSV}) or die; my $csv = <$c>;
      open(my $j, "<:raw", $ENV{CHECK}) or die; $js = <$j>;
      # The CSV as a JavaScript string: every byte outside printable ASCII, and the characters
      # that could end the string or the element, as escapes of the UTF-8 text.
      utf8::decode($csv);
      my $lit = join "", map {
        my $o = ord; ($o < 32 || $o > 126 || $_ eq "\"" || $_ eq "\\" || $_ eq "<")
            ? ($o > 0xFFFF ? sprintf("\\u{%x}", $o) : sprintf("\\u%04x", $o)) : $_
      } split //, $csv;
      (my $rows = $ENV{ROWS}) =~ s/(["\\])/\\$1/g;
      $js = "<script>window.REPAINT_CSV = \"$lit\"; window.REPAINT_ROWS = \"$rows\";</script>" . $js;
    }
    s{</body>}{$js</body>}' "$1" >"$3" || fail "could not prepare the row check of $1"
}

row_check() {  # <html> <selector> <label>
  local copy dom result
  copy="$(dirname "$1")/.rowcheck-$$.html"
  dom="$work/rowcheck-$3.html"
  with_row_check "$1" "$2" "$copy"
  run_browser --dump-dom "$(file_url "$copy")" >"$dom" ||
    { rm -f "$copy"; cat "$work/browser.log" >&2; fail "chromium could not load $1"; }
  rm -f "$copy"
  result=$(grep -o 'data-row-check="[^"]*"' "$dom" | head -n 1 |
    sed 's/&quot;/"/g; s/&lt;/</g; s/&gt;/>/g; s/&amp;/\&/g' || true)
  case "$result" in
    'data-row-check="ok '*) rows_seen=${result#data-row-check=\"ok } && rows_seen=${rows_seen%\"} ;;
    *) fail "$3: ${result:-the row check did not run}" ;;
  esac
}

# The copies stand beside the pages, so that the pages' relative links (thumbnails) still work.
row_check "$page" '#repaint tr[data-repaint]' "review page"
listed=$rows_seen
row_check "$printable" 'tr[data-repaint]' "repaint.html"

# --- No controls on the printable page ------------------------------------------------------------
run_browser --dump-dom "$(file_url "$printable")" >"$work/printable_dom.html" ||
  { cat "$work/browser.log" >&2; fail "chromium could not load $printable"; }
controls=$({ grep -o -i -E '<(button|input|select|textarea|script)\b' "$work/printable_dom.html" ||
  true; } | wc -l | tr -d ' ')
[ "$controls" = 0 ] || fail "$printable holds $controls buttons, inputs or scripts"

# --- The print -----------------------------------------------------------------------------------
print_pdf() {  # <html> <pdf>
  rm -f "$2"
  # Tagging is what headless Chromium does by default; the switch asks for it where it is not.
  run_browser --no-pdf-header-footer --export-tagged-pdf --print-to-pdf="$2" "$(file_url "$1")" \
    >/dev/null ||
    { cat "$work/browser.log" >&2; fail "chromium could not print $1"; }
  [ -s "$2" ] || fail "no PDF printed from $1"
}

# One line per table row of the body, in the document's order: the pages its content lies on.
rows_and_pages() {  # <pdf>
  perl -e '
    use strict;
    use warnings;
    local $/;
    open(my $f, "<:raw", $ARGV[0]) or die "cannot read $ARGV[0]\n";
    my $pdf = <$f>;
    # Each object up to its "endobj", without the data of a stream.
    my %obj;
    while ($pdf =~ /(?:^|[\r\n])(\d+) 0 obj\b(.*?)\bendobj\b/gs) {
      my ($id, $body) = ($1, $2);
      $body =~ s/\bstream\b.*//s;
      $obj{$id} = $body;
    }
    # The pages in order, from the root of the page tree down.
    my ($root) = grep { $obj{$_} =~ m{/Type\s*/Pages\b} && $obj{$_} !~ m{/Parent\b} } keys %obj;
    die "no page tree in the PDF\n" unless defined $root;
    my (%page_no, $n);
    my $walk;
    $walk = sub {
      my ($id) = @_;
      return unless defined $obj{$id};
      if ($obj{$id} =~ m{/Type\s*/Pages\b}) {
        my ($kids) = $obj{$id} =~ m{/Kids\s*\[([^\]]*)\]};
        $walk->($_) for ($kids // "") =~ /(\d+) 0 R/g;
      } elsif ($obj{$id} =~ m{/Type\s*/Page\b}) {
        $page_no{$id} = ++$n;
      }
    };
    $walk->($root);
    # The value of /K: a number, a reference, or an array, taken to its matching bracket.
    my $k_of = sub {
      my ($d) = @_;
      return "" unless $d =~ m{/K\s*}g;
      my $start = pos($d);
      return $1 if $d =~ m{\G(\d+ 0 R|\d+)}gc;
      return "" unless substr($d, $start, 1) eq "[";
      my ($depth, $i) = (0, $start);
      for (; $i < length $d; ++$i) {
        my $c = substr($d, $i, 1);
        $depth++ if $c eq "[";
        $depth-- if $c eq "]";
        last if $depth == 0;
      }
      return substr($d, $start, $i - $start + 1);
    };
    my (%type, %parent, %pages, %kids);
    for my $id (keys %obj) {
      my $d = $obj{$id};
      next unless $d =~ m{/Type\s*/StructElem\b};
      ($type{$id}) = $d =~ m{/S\s*/(\w+)};
      ($parent{$id}) = $d =~ m{/P\s+(\d+) 0 R};
      $pages{$id}{$page_no{$_}} = 1 for grep { exists $page_no{$_} } $d =~ m{/Pg\s+(\d+) 0 R}g;
      $kids{$id} = [$k_of->($d) =~ /(\d+) 0 R/g];
    }
    die "no table rows in the structure tree: the PDF is not tagged\n"
      unless grep { ($_ // "") eq "TR" } values %type;
    # Every element that marks content counts for the row it belongs to.
    my %row_pages;
    for my $id (keys %pages) {
      my $up = $id;
      my $steps = 0;
      $up = $parent{$up} while defined $up && ($type{$up} // "") ne "TR" && ++$steps < 100;
      next unless defined $up && ($type{$up} // "") eq "TR";
      $row_pages{$up}{$_} = 1 for keys %{$pages{$id}};
    }
    # The rows in the order of the tree, leaving out the head (the row of TH cells).
    my @order;
    my %seen;
    my $visit;
    $visit = sub {
      my ($id) = @_;
      return if $seen{$id}++;
      my @children = grep { defined $type{$_} } @{$kids{$id}};
      if (($type{$id} // "") eq "TR") {
        push @order, $id unless grep { ($type{$_} // "") eq "TH" } @children;
        return;
      }
      $visit->($_) for @children;
    };
    $visit->($_) for sort { $a <=> $b }
      grep { !defined $parent{$_} || !defined $type{$parent{$_}} } keys %type;
    print join(" ", sort { $a <=> $b } keys %{$row_pages{$_} // {}}), "\n" for @order;
    print STDERR "pages $n\n";
  ' "$1"
}

pdf="$work/repaint.pdf"
print_pdf "$printable" "$pdf"
if [ "$listed" = 0 ]; then
  pages=$(pdfinfo "$pdf" 2>/dev/null | sed -n 's/^Pages: *//p')
  [ "$pages" -ge "$min_pages" ] ||
    fail "the print fills ${pages:-no} pages, fewer than $min_pages: no page break to check"
  echo "repaint_print_test: an empty repaint list on the review page, in repaint.html and its" \
    "print (pages: $pages; no controls)"
  exit 0
fi
rows_and_pages "$pdf" >"$work/rows.txt" 2>"$work/pages.txt" || fail "$(cat "$work/pages.txt")"
pages=$(sed -n 's/^pages //p' "$work/pages.txt")
printed=$(awk 'END { print NR }' "$work/rows.txt")
[ "$printed" = "$listed" ] || fail "the print holds $printed rows, repaint.csv $listed"
split=$(awk 'NF != 1' "$work/rows.txt" | wc -l | tr -d ' ')
[ "$split" = 0 ] || fail "the print splits $split rows across pages: $(paste -sd, "$work/rows.txt")"
sort -n -c "$work/rows.txt" 2>/dev/null || fail "the print's rows are out of order"
[ "$pages" -ge "$min_pages" ] ||
  fail "the print fills $pages pages, fewer than $min_pages: no page break to check"
# The names of the list in the order of repaint.csv, as the printed text shows them.
pdftotext -layout "$pdf" "$work/repaint.txt"
perl -e '
  use strict;
  use warnings;
  local $/;
  open(my $t, "<:raw", $ARGV[0]) or die; my $text = <$t>;
  open(my $c, "<:raw", $ARGV[1]) or die; my $csv = <$c>;
  my (@names, @row);
  while ($csv =~ /\G(?:"((?:[^"]|"")*)"|([^,\r\n"]*))(,|\r?\n|\z)/gc) {
    push @row, defined $1 ? $1 =~ s/""/"/gr : $2;
    next if $3 eq ",";
    push @names, $row[1] if @row > 1;
    @row = ();
    last if $3 eq "";
  }
  shift @names;
  my $at = 0;
  for my $name (@names) {
    my $i = index($text, $name, $at);
    die "$name is not in the printed text after the rows before it\n" if $i < 0;
    $at = $i + length $name;
  }
' "$work/repaint.txt" "$table" 2>"$work/names.txt" || fail "$(cat "$work/names.txt")"
for label in "Only results to check" "Default order" "Sort:"; do
  ! grep -q "$label" "$work/repaint.txt" || fail "the print shows the control '$label'"
done

# --- The check itself sees splits ------------------------------------------------------------------
# Tall text in place of each photo: a row of text can be split where a photo cannot.
control() {  # <copy> <keep-rule: yes|no>
  KEEP=$2 perl -0pe '
    s{<img [^>]*>}{"<div>" . join("<br>", map { "line $_" } 1 .. 14) . "</div>"}ge;
    s{table\.list tr \{ break-inside: avoid; page-break-inside: avoid; \}}{}g if $ENV{KEEP} eq "no";
  ' "$printable" >"$1"
}
# A print of one page has no break to split a row at: there is nothing for the check to see.
if [ "$listed" -ge 2 ] && [ "$pages" -ge 2 ]; then
  control "$report/.control-whole-$$.html" yes
  control "$report/.control-split-$$.html" no
  print_pdf "$report/.control-whole-$$.html" "$work/whole.pdf"
  print_pdf "$report/.control-split-$$.html" "$work/split.pdf"
  rm -f "$report/.control-whole-$$.html" "$report/.control-split-$$.html"
  whole=$(rows_and_pages "$work/whole.pdf" 2>/dev/null | awk 'NF != 1' | wc -l | tr -d ' ')
  broken=$(rows_and_pages "$work/split.pdf" 2>/dev/null | awk 'NF != 1' | wc -l | tr -d ' ')
  [ "$whole" = 0 ] || fail "with the rule, $whole rows of tall text are split"
  [ "$broken" -gt 0 ] ||
    fail "without the rule no row of tall text is split: the check cannot tell a split row"
  control_note="; without the rule $broken rows of tall text split, with it none"
else
  control_note="; too few rows or pages to show the check sees splits"
fi
echo "repaint_print_test: repaint.csv's rows ($listed) in the repaint section, repaint.html and" \
  "its print (pages: $pages; no row split, no controls)$control_note"

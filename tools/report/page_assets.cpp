#include "tools/report/page_assets.h"

namespace cw::tools {

const char* const kPageStyle = R"css(
:root { color-scheme: light; }
body { font-family: system-ui, -apple-system, "Segoe UI", "Noto Sans", "Noto Sans CJK JP",
       "Hiragino Sans", Meiryo, sans-serif; margin: 0 1.5rem 2rem; color: #1b1f24;
       background: #f6f7f9; }
header h1 { font-size: 1.5rem; margin: 1rem 0 0.2rem; }
header p { margin: 0 0 1rem; color: #555; }
h2 { font-size: 1.15rem; margin: 1.6rem 0 0.5rem; }
a { color: #0b57d0; }
.summary { display: flex; flex-wrap: wrap; gap: 1.5rem; align-items: flex-start;
           background: #fff; border: 1px solid #d8dce2; border-radius: 6px; padding: 1rem; }
.counts { display: flex; gap: 1rem; }
.count { display: flex; flex-direction: column; align-items: center; min-width: 5.5rem;
         padding: 0.5rem; border-radius: 6px; background: #eef1f5; }
.count .n { font-size: 1.8rem; font-weight: 600; }
.count.err { background: #fde8e8; }
.count.bad { background: #fff3cd; }
figure.hist { margin: 0; }
figure.hist figcaption { font-size: 0.9rem; color: #444; margin-bottom: 0.3rem; }
svg.hist text { font-size: 10px; fill: #333; }
svg.hist rect.bar { fill: #c0392b; }
.settings h2 { margin-top: 0; font-size: 1rem; }
.settings table { border-collapse: collapse; font-size: 0.85rem; }
.settings td { padding: 0.1rem 0.6rem 0.1rem 0; font-family: ui-monospace, monospace; }
.settings .note, .problem { font-size: 0.85rem; color: #555; }
.problem { color: #a61b1b; font-weight: 600; }
#sortbar { margin: 1rem 0 0; min-height: 1.5rem; }
#sortbar button { margin-right: 0.3rem; padding: 0.2rem 0.6rem; border: 1px solid #aab;
                  background: #fff; border-radius: 4px; cursor: pointer; }
#sortbar button[aria-pressed="true"] { background: #0b57d0; color: #fff; border-color: #0b57d0; }
table.rows { border-collapse: collapse; background: #fff; width: 100%; }
table.rows th { text-align: left; font-size: 0.8rem; color: #444; background: #e9ecf1;
                padding: 0.3rem 0.5rem; position: sticky; top: 0; }
table.rows td { border-top: 1px solid #e1e4e8; padding: 0.4rem 0.5rem; vertical-align: top; }
table.rows td.num, table.rows td.stripes { font-variant-numeric: tabular-nums; text-align: right; }
table.rows td.num { width: 2.5rem; }
table.rows td.stripes { font-size: 1.2rem; }
td.name .nm { font-weight: 600; word-break: break-all; }
td.name .links { font-size: 0.75rem; margin-top: 0.3rem; color: #555; }
td.wear .wt { font-size: 1.2rem; font-weight: 600; font-variant-numeric: tabular-nums; }
td.wear .bar { width: 8rem; height: 0.5rem; background: #e6e8eb; border-radius: 3px;
               margin-top: 0.3rem; overflow: hidden; }
td.wear .bar span { display: block; height: 100%; background: #c0392b; }
tr.st-error td.stripes, tr.st-error td.wear .wt { color: #a61b1b; font-size: 1rem; }
td.win { font-size: 0.8rem; font-family: ui-monospace, monospace; white-space: nowrap; }
td.img img { display: block; border: 1px solid #ccd; background: #222; }
.ph { display: flex; align-items: center; justify-content: center; text-align: center;
      border: 1px dashed #b0b6bf; background: repeating-linear-gradient(45deg, #f3f4f6, #f3f4f6
      8px, #eceef1 8px, #eceef1 16px); color: #666; font-size: 0.75rem; padding: 0.3rem;
      box-sizing: border-box; }
td.raw code { white-space: pre-wrap; word-break: break-all; }
p.none { color: #666; font-style: italic; }
.note { font-size: 0.8rem; color: #555; }
td.pos { font-size: 0.8rem; font-family: ui-monospace, monospace; white-space: nowrap; }
td.review { font-size: 0.85rem; max-width: 18rem; }
td.review ul.reasons { margin: 0; padding-left: 1.1rem; color: #8a1c1c; font-weight: 600; }
#group-check h2 { color: #8a1c1c; }
figure.map { margin: 0; background: #fff; border: 1px solid #d8dce2; border-radius: 6px;
             padding: 0.6rem; display: inline-block; }
figure.map figcaption { font-size: 0.8rem; color: #444; margin-top: 0.4rem; max-width: 880px; }
svg.map rect.bg { fill: #eef1ec; }
svg.map .grid line { stroke: #d5dbd2; stroke-width: 1; }
svg.map circle.pt { stroke: #fff; stroke-width: 1.5; }
svg.map circle.pt.chk { stroke: #111; stroke-width: 2.5; stroke-dasharray: 3 2; }
svg.map a:hover circle.pt { stroke: #0b57d0; stroke-width: 3; }
svg.map .scale rect, svg.map .north path { fill: #333; }
svg.map text { font-size: 12px; fill: #333; }
svg.map text.lbl { font-size: 10px; fill: #444; }
body.only-check svg.map a:has(circle.pt:not(.chk)) { display: none; }
.legend .sw { display: inline-block; width: 0.8rem; height: 0.8rem; border-radius: 50%;
              vertical-align: middle; margin: 0 0.2rem 0 0.4rem; border: 1px solid #999; }
.legend .sw.ring { border: 2px dashed #111; background: #fff; }
table.pairs { border-collapse: collapse; background: #fff; }
table.pairs th { text-align: left; font-size: 0.8rem; background: #e9ecf1; padding: 0.3rem 0.5rem; }
table.pairs td { border-top: 1px solid #e1e4e8; padding: 0.3rem 0.5rem; font-size: 0.9rem; }
table.pairs tr.up td.chg { color: #a61b1b; font-weight: 600; }
table.pairs tr.down td.chg { color: #1a7f37; }
#sortbar button.filter { margin-left: 1rem; }
body.only-check tr[data-row]:not([data-flagged]) { display: none; }
td.wear .cls { font-size: 0.8rem; color: #444; margin-top: 0.2rem; }
td .sec { font-size: 0.8rem; color: #444; margin-top: 0.2rem; white-space: nowrap; }
td.pos .area { color: #0b57d0; margin-top: 0.2rem; }
table.repaint td.rank, table.repaint td.cls, table.repaint td.rate { text-align: right;
  font-variant-numeric: tabular-nums; }
table.repaint td.wear { font-weight: 600; }
table.repaint td.pos { font-size: 0.8rem; font-family: ui-monospace, monospace; }
table.repaint td.why { color: #8a1c1c; max-width: 24rem; }
#repaint-check h2 { color: #8a1c1c; }
body.only-check svg.map circle.pt:not(.chk) { display: none; }
td.img .ov { position: relative; display: inline-block; }
td.img svg.wp { position: absolute; left: 1px; top: 1px; pointer-events: none; }
svg.wp polygon { fill: none; stroke: #00e5ff; stroke-width: 2; stroke-dasharray: 6 3; }
.legend .ln { display: inline-block; width: 1.2rem; height: 0; vertical-align: middle;
              margin: 0 0.2rem 0 0.4rem; border-top: 2px solid #e00; }
.legend .ln.wp { border-top: 2px dashed #00b8cc; }
td .ver { font-size: 0.8rem; color: #1a7f37; font-weight: 600; margin-top: 0.2rem;
          white-space: nowrap; }
td.review ul.reasons li.unconfirmed { color: #7a4d00; }
)css";

// Sorting is an extra: the rows are all in the markup in their default order, and this only
// reorders them inside each group.
const char* const kPageScript = R"js(
(function () {
  var bar = document.getElementById('sortbar');
  if (!bar || !document.querySelectorAll) return;
  var keys = [['default', 'Default order'], ['wear', 'Wear'], ['stripes', 'Stripes'],
              ['name', 'Name']];
  var current = 'default', dir = 1;
  var collator = (typeof Intl !== 'undefined' && Intl.Collator) ?
      new Intl.Collator(undefined, {numeric: true, sensitivity: 'variant'}) : null;
  var label = document.createElement('span');
  label.textContent = 'Sort: ';
  bar.appendChild(label);
  keys.forEach(function (k) {
    var b = document.createElement('button');
    b.type = 'button';
    b.setAttribute('data-key', k[0]);
    b.setAttribute('data-label', k[1]);
    b.addEventListener('click', function () {
      if (current === k[0] && k[0] !== 'default') {
        dir = -dir;
      } else {
        current = k[0];
        dir = (k[0] === 'wear' || k[0] === 'stripes') ? -1 : 1;
      }
      apply();
    });
    bar.appendChild(b);
  });
  function number(tr, key) {
    var v = tr.getAttribute('data-' + key);
    return v === null ? null : parseFloat(v);
  }
  function compare(a, b) {
    var c = 0;
    if (current === 'name') {
      var na = a.getAttribute('data-name') || '', nb = b.getAttribute('data-name') || '';
      c = collator ? collator.compare(na, nb) : (na < nb ? -1 : (na > nb ? 1 : 0));
      c *= dir;
    } else if (current !== 'default') {
      var va = number(a, current), vb = number(b, current);
      if (va !== null && vb !== null) c = va === vb ? 0 : (va < vb ? -dir : dir);
      else if (va !== null) c = -1;
      else if (vb !== null) c = 1;
    }
    return c !== 0 ? c : (+a.getAttribute('data-order')) - (+b.getAttribute('data-order'));
  }
  function apply() {
    var bodies = document.querySelectorAll('table[data-group] > tbody');
    for (var i = 0; i < bodies.length; ++i) {
      var rows = Array.prototype.slice.call(bodies[i].rows);
      rows.sort(compare);
      for (var j = 0; j < rows.length; ++j) bodies[i].appendChild(rows[j]);
    }
    var buttons = bar.querySelectorAll('button[data-key]');
    for (var k = 0; k < buttons.length; ++k) {
      var on = buttons[k].getAttribute('data-key') === current;
      buttons[k].setAttribute('aria-pressed', on ? 'true' : 'false');
      buttons[k].textContent = buttons[k].getAttribute('data-label') +
          (on && current !== 'default' ? (dir > 0 ? ' \u25B2' : ' \u25BC') : '');
    }
  }
  apply();

  // The filter hides every row that no flag marks, in all groups, and their points on the map.
  var flagged = document.querySelectorAll('tr[data-row][data-flagged]').length;
  var filter = document.createElement('button');
  filter.type = 'button';
  filter.className = 'filter';
  filter.setAttribute('data-filter', 'check');
  filter.setAttribute('aria-pressed', 'false');
  filter.textContent = 'Only results to check (' + flagged + ')';
  filter.addEventListener('click', function () {
    var on = !document.body.classList.contains('only-check');
    document.body.classList.toggle('only-check', on);
    filter.setAttribute('aria-pressed', on ? 'true' : 'false');
  });
  bar.appendChild(filter);
})();
)js";

}  // namespace cw::tools

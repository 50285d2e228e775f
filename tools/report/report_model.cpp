#include "tools/report/report_model.h"

#include <algorithm>
#include <charconv>
#include <nlohmann/json.hpp>
#include <system_error>

#include "common/numeric.h"

namespace cw::tools {

namespace {

// The fixed pieces of a results line.
constexpr std::string_view kCountLabel = " => 横断歩道本数:";
constexpr std::string_view kUnit = "本";
constexpr std::string_view kRateLabel = "\xE3\x80\x80摩耗率:";  // U+3000, then the label
constexpr std::string_view kErrorTail = "ERROR本\xE3\x80\x80摩耗率:ERROR";
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool ends_with(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

std::string_view strip_leading_spaces(std::string_view s) {
  const std::size_t first = s.find_first_not_of(' ');
  return first == std::string_view::npos ? std::string_view() : s.substr(first);
}

bool all_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Digits, optionally followed by a point and more digits: the only forms the rate takes.
bool is_rate_text(std::string_view s) {
  const std::size_t point = s.find('.');
  if (point == std::string_view::npos) return all_digits(s);
  return all_digits(s.substr(0, point)) && all_digits(s.substr(point + 1));
}

ResultRecord unreadable(std::string_view line, int line_number) {
  ResultRecord r;
  r.line_number = line_number;
  r.status = RecordStatus::kUnreadable;
  r.name = std::string(line);
  return r;
}

// Length of the well-formed UTF-8 sequence starting at s[i], or 0 when there is none.
std::size_t utf8_sequence_length(std::string_view s, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = byte(i);
  std::size_t len = 0;
  unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  if (c >= 0xC2 && c <= 0xDF) {
    len = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3;
    if (c == 0xE0) lo = 0xA0;  // no overlong forms
    if (c == 0xED) hi = 0x9F;  // no surrogates
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;  // nothing beyond U+10FFFF
  } else {
    return 0;
  }
  if (i + len > s.size()) return 0;
  if (byte(i + 1) < lo || byte(i + 1) > hi) return 0;
  for (std::size_t k = 2; k < len; ++k) {
    if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
  }
  return len;
}

void append_int(std::string& out, long long v) { out += std::to_string(v); }

// ---- page pieces ----

const char* const kStyle = R"css(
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
)css";

// Sorting is an extra: the rows are all in the markup in their default order, and this only
// reorders them inside each group.
const char* const kScript = R"js(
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
    var buttons = bar.querySelectorAll('button');
    for (var k = 0; k < buttons.length; ++k) {
      var on = buttons[k].getAttribute('data-key') === current;
      buttons[k].setAttribute('aria-pressed', on ? 'true' : 'false');
      buttons[k].textContent = buttons[k].getAttribute('data-label') +
          (on && current !== 'default' ? (dir > 0 ? ' \u25B2' : ' \u25BC') : '');
    }
  }
  apply();
})();
)js";

std::string shown(std::string_view text) { return html_escape(displayable_text(text)); }

void append_histogram(std::string& out, const Summary& s) {
  out += "<figure class=\"hist\"><figcaption>Wear rate of the measured photos (%)</figcaption>";
  if (s.measured == 0) {
    out += "<p class=\"none\">No measured photo.</p></figure>\n";
    return;
  }
  const int peak = *std::max_element(s.wear_histogram.begin(), s.wear_histogram.end());
  constexpr int kBarWidth = 34, kStep = 40, kLeft = 12, kBase = 118, kTallest = 96;
  out += "<svg class=\"hist\" role=\"img\" width=\"424\" height=\"150\" viewBox=\"0 0 424 150\">";
  out += "<title>Measured photos per 10-point band of wear rate</title>";
  out += "<line x1=\"8\" y1=\"118\" x2=\"416\" y2=\"118\" stroke=\"#888\"/>";
  for (std::size_t i = 0; i < s.wear_histogram.size(); ++i) {
    const int n = s.wear_histogram[i];
    const int x = kLeft + static_cast<int>(i) * kStep;
    const int h = n == 0 ? 0 : std::max(1, n * kTallest / peak);
    const int lo = static_cast<int>(i) * 10;
    const std::string band = i + 1 == s.wear_histogram.size()
                                 ? "90 to 100"
                                 : std::to_string(lo) + " to under " + std::to_string(lo + 10);
    out += "<g><title>" + band + ": " + std::to_string(n) + "</title>";
    out += "<rect class=\"bar\" x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(kBase - h) +
           "\" width=\"" + std::to_string(kBarWidth) + "\" height=\"" + std::to_string(h) + "\"/>";
    out += "<text x=\"" + std::to_string(x + kBarWidth / 2) + "\" y=\"" +
           std::to_string(kBase - h - 3) + "\" text-anchor=\"middle\">" + std::to_string(n) +
           "</text></g>";
  }
  for (int i = 0; i <= 10; ++i) {
    const int x = kLeft + i * kStep - (kStep - kBarWidth) / 2;
    out += "<text x=\"" + std::to_string(x) + "\" y=\"132\" text-anchor=\"middle\">" +
           std::to_string(i * 10) + "</text>";
  }
  out += "<text x=\"212\" y=\"146\" text-anchor=\"middle\">wear rate (%)</text>";
  out += "</svg></figure>\n";
}

void append_settings(std::string& out, const SettingsView& settings) {
  out += "<div class=\"settings\"><h2>Settings</h2>";
  switch (settings.state) {
    case SettingsView::State::kMissing:
      out += "<p class=\"problem\">" + html_escape(kSettingsPath) + " not found.</p>";
      break;
    case SettingsView::State::kUnreadable:
      out += "<p class=\"problem\">" + html_escape(kSettingsPath) +
             " could not be read: " + shown(settings.problem) + "</p>";
      break;
    case SettingsView::State::kReady:
      out += "<table>";
      for (const SettingEntry& e : settings.entries) {
        out += "<tr><td>" + shown(e.key) + "</td><td>" + shown(e.value) + "</td></tr>";
      }
      out += "</table>";
      if (settings.entries.empty()) out += "<p class=\"note\">The file holds no key.</p>";
      break;
  }
  out += "<p class=\"note\">" + html_escape(kSettingsPath) +
         " as it stands now; it may have changed since the run.</p></div>\n";
}

void append_thumbnail(std::string& out, const ThumbStage& stage, const Thumbnail& thumb,
                      const std::string& name, bool eager) {
  const std::string folder = stage.folder;
  if (thumb.state == Thumbnail::State::kReady) {
    out += "<a href=\"" + html_escape(stage_image_url(folder, name)) + "\"><img src=\"" +
           html_escape(thumbnail_url(folder, name)) + "\" width=\"" + std::to_string(thumb.width) +
           "\" height=\"" + std::to_string(thumb.height) + "\" alt=\"" +
           html_escape(stage.caption) + "\"" + (eager ? "" : " loading=\"lazy\"") + "></a>";
    return;
  }
  const int w = stage.max_side;
  const int h = stage.max_side * 3 / 4;
  out += "<div class=\"ph\" style=\"width:" + std::to_string(w) + "px;height:" + std::to_string(h) +
         "px\">";
  switch (thumb.state) {
    case Thumbnail::State::kMissing:
      out += "no " + html_escape(folder) + " image";
      break;
    case Thumbnail::State::kUnreadable:
      out += "<a href=\"" + html_escape(stage_image_url(folder, name)) + "\">" +
             html_escape(folder) + " image</a>&nbsp;cannot be decoded";
      break;
    case Thumbnail::State::kNotWritten:
      out += "thumbnail not written; <a href=\"" + html_escape(stage_image_url(folder, name)) +
             "\">full " + html_escape(folder) + " image</a>";
      break;
    case Thumbnail::State::kReady:
      break;
  }
  out += "</div>";
}

void append_table_head(std::string& out, const char* group) {
  out += "<table class=\"rows\" data-group=\"";
  out += group;
  out += "\"><thead><tr><th>Line</th>";
  for (const ThumbStage& stage : kThumbStages) {
    out += "<th>";
    out += stage.caption;
    out += "</th>";
  }
  out += "<th>Name</th><th>Stripes</th><th>Wear</th><th>Window</th></tr></thead>\n<tbody>\n";
}

void append_photo_row(std::string& out, const ReportRow& row, std::size_t order, bool eager) {
  const ResultRecord& r = row.record;
  const bool ok = r.status == RecordStatus::kOk;
  out += "<tr data-row=\"" + std::to_string(r.line_number) + "\" data-order=\"" +
         std::to_string(order) + "\" data-name=\"" + shown(r.name) + "\"";
  if (ok) {
    out += " data-stripes=\"" + html_escape(r.stripes_text) + "\" data-wear=\"" +
           html_escape(r.wear_text) + "\"";
  }
  out += ok ? " class=\"st-ok\">" : " class=\"st-error\">";
  out += "<td class=\"num\">" + std::to_string(r.line_number) + "</td>";
  for (std::size_t i = 0; i < kThumbStages.size(); ++i) {
    out += "<td class=\"img\">";
    append_thumbnail(out, kThumbStages[i], row.thumbs[i], r.name, eager);
    out += "</td>";
  }
  out += "<td class=\"name\"><span class=\"nm\">" + shown(r.name) + "</span>";
  if (!row.linked_stages.empty()) {
    out += "<div class=\"links\">full size:";
    for (const std::string& folder : row.linked_stages) {
      out += " <a href=\"" + html_escape(stage_image_url(folder, r.name)) + "\">" + shown(folder) +
             "</a>";
    }
    out += "</div>";
  }
  out += "</td>";
  if (ok) {
    // The bar is capped at its full width; the printed rate is shown as it stands.
    const std::string width = r.wear_percent >= 100.0 ? std::string("100") : r.wear_text;
    out += "<td class=\"stripes\">" + html_escape(r.stripes_text) + "</td>";
    out += "<td class=\"wear\"><span class=\"wt\">" + html_escape(r.wear_text) +
           "%</span><div class=\"bar\"><span style=\"width:" + html_escape(width) +
           "%\"></span></div></td>";
  } else {
    out +=
        "<td class=\"stripes\">ERROR</td><td class=\"wear\"><span class=\"wt\">ERROR</span></td>";
  }
  out += "<td class=\"win\">";
  switch (row.corner_state) {
    case ReportRow::CornerState::kReady:
      out += "(" + std::to_string(row.corners.x_min) + ", " + std::to_string(row.corners.y_min) +
             ")<br>to (" + std::to_string(row.corners.x_max) + ", " +
             std::to_string(row.corners.y_max) + ")";
      break;
    case ReportRow::CornerState::kUnreadable:
      out += "corner file unreadable";
      break;
    case ReportRow::CornerState::kMissing:
      out += "no corner file";
      break;
  }
  out += "</td></tr>\n";
}

void append_unreadable_row(std::string& out, const ReportRow& row, std::size_t order) {
  const ResultRecord& r = row.record;
  out += "<tr data-row=\"" + std::to_string(r.line_number) + "\" data-order=\"" +
         std::to_string(order) + "\" data-name=\"" + shown(r.name) + "\" class=\"st-unreadable\">";
  out += "<td class=\"num\">" + std::to_string(r.line_number) + "</td><td class=\"raw\"><code>" +
         shown(r.name) + "</code></td></tr>\n";
}

}  // namespace

const char* status_text(RecordStatus status) {
  switch (status) {
    case RecordStatus::kOk:
      return "ok";
    case RecordStatus::kError:
      return "error";
    case RecordStatus::kUnreadable:
      return "unreadable";
  }
  return "unreadable";
}

ResultRecord parse_results_line(std::string_view line, int line_number) {
  ResultRecord r;
  r.line_number = line_number;

  // The error line; editors that strip trailing blanks may have taken its final space.
  std::string_view body = line;
  if (ends_with(body, " ")) body.remove_suffix(1);
  const std::string error_tail = std::string(kCountLabel) + std::string(kErrorTail);
  if (ends_with(body, error_tail)) {
    r.status = RecordStatus::kError;
    r.name = std::string(body.substr(0, body.size() - error_tail.size()));
    return r;
  }

  // The success line, taken apart from the right: the name may hold any of the labels.
  std::string_view rest = line;
  if (!ends_with(rest, "%")) return unreadable(line, line_number);
  rest.remove_suffix(1);
  const std::size_t rate_at = rest.rfind(kRateLabel);
  if (rate_at == std::string_view::npos) return unreadable(line, line_number);
  const std::string_view rate = strip_leading_spaces(rest.substr(rate_at + kRateLabel.size()));
  rest = rest.substr(0, rate_at);
  if (!is_rate_text(rate) || !ends_with(rest, kUnit)) return unreadable(line, line_number);
  rest.remove_suffix(kUnit.size());
  const std::size_t count_at = rest.rfind(kCountLabel);
  if (count_at == std::string_view::npos) return unreadable(line, line_number);
  const std::string_view count = strip_leading_spaces(rest.substr(count_at + kCountLabel.size()));
  if (!all_digits(count)) return unreadable(line, line_number);

  std::int64_t stripes = 0;
  const auto [count_end, count_err] =
      std::from_chars(count.data(), count.data() + count.size(), stripes);
  double wear = 0.0;
  const auto [rate_end, rate_err] =
      std::from_chars(rate.data(), rate.data() + rate.size(), wear, std::chars_format::fixed);
  if (count_err != std::errc() || count_end != count.data() + count.size() ||
      rate_err != std::errc() || rate_end != rate.data() + rate.size()) {
    return unreadable(line, line_number);
  }

  r.status = RecordStatus::kOk;
  r.name = std::string(rest.substr(0, count_at));
  r.stripes_text = std::string(count);
  r.wear_text = std::string(rate);
  r.stripes = stripes;
  r.wear_percent = wear;
  return r;
}

std::vector<ResultRecord> parse_results_text(std::string_view text) {
  if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
    text.remove_prefix(kByteOrderMark.size());
  }
  std::vector<ResultRecord> records;
  int line_number = 0;
  while (!text.empty()) {
    const std::size_t lf = text.find('\n');
    std::string_view line = text.substr(0, lf);
    text = lf == std::string_view::npos ? std::string_view() : text.substr(lf + 1);
    if (ends_with(line, "\r")) line.remove_suffix(1);
    records.push_back(parse_results_line(line, ++line_number));
  }
  return records;
}

std::optional<WindowCorners> parse_corner_file(std::string_view text) {
  const nlohmann::json doc = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
  if (doc.is_discarded() || !doc.is_array() || doc.size() < 3) return std::nullopt;
  const auto point = [&](std::size_t i, std::int64_t& x, std::int64_t& y) {
    const nlohmann::json& rec = doc[i];
    if (!rec.is_object()) return false;
    const auto xi = rec.find("x");
    const auto yi = rec.find("y");
    if (xi == rec.end() || yi == rec.end() || !xi->is_number_integer() ||
        !yi->is_number_integer()) {
      return false;
    }
    x = xi->get<std::int64_t>();
    y = yi->get<std::int64_t>();
    return true;
  };
  WindowCorners c;
  if (!point(0, c.x_min, c.y_min) || !point(2, c.x_max, c.y_max)) return std::nullopt;
  return c;
}

SettingsView read_settings(const std::optional<std::string>& text) {
  SettingsView view;
  if (!text) {
    view.state = SettingsView::State::kMissing;
    return view;
  }
  const nlohmann::ordered_json doc = nlohmann::ordered_json::parse(*text, nullptr, false);
  if (doc.is_discarded()) {
    view.state = SettingsView::State::kUnreadable;
    view.problem = "not valid JSON";
    return view;
  }
  if (!doc.is_object()) {
    view.state = SettingsView::State::kUnreadable;
    view.problem = "the top level is not a JSON object";
    return view;
  }
  view.state = SettingsView::State::kReady;
  for (const auto& [key, value] : doc.items()) {
    view.entries.push_back(
        {key, value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace)});
  }
  return view;
}

std::string html_escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string displayable_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      const bool control = (c < 0x20 && c != '\t') || c == 0x7F;
      if (control) {
        out += kReplacement;
      } else {
        out += static_cast<char>(c);
      }
      ++i;
      continue;
    }
    const std::size_t len = utf8_sequence_length(text, i);
    // U+0080 to U+009F are control characters too.
    const bool c1_control = len == 2 && c == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0;
    if (len == 0 || c1_control) {
      out += kReplacement;
      i += len == 0 ? 1 : len;
    } else {
      out += text.substr(i, len);
      i += len;
    }
  }
  return out;
}

std::string url_encode_segment(std::string_view segment) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(segment.size());
  for (const char ch : segment) {
    const unsigned char c = static_cast<unsigned char>(ch);
    const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                            (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~';
    if (unreserved) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0x0F];
    }
  }
  return out;
}

std::string csv_field(std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

bool usable_as_file_name(std::string_view name) {
  return !name.empty() && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

std::string thumbnail_url(std::string_view folder, std::string_view name) {
  return "thumbs/" + url_encode_segment(folder) + "/" +
         url_encode_segment(std::string(name) + ".jpg");
}

std::string stage_image_url(std::string_view folder, std::string_view name) {
  return "../" + url_encode_segment(folder) + "/" + url_encode_segment(std::string(name) + ".jpg");
}

int wear_bin(double wear_percent) {
  if (!(wear_percent > 0.0)) return 0;  // also keeps a NaN out of the cast below
  if (wear_percent >= 90.0) return 9;
  return cw::truncate_to_int(wear_percent / 10.0);
}

Summary summarize(const std::vector<ResultRecord>& records) {
  Summary s;
  for (const ResultRecord& r : records) {
    ++s.photos;
    switch (r.status) {
      case RecordStatus::kOk:
        ++s.measured;
        ++s.wear_histogram[static_cast<std::size_t>(wear_bin(r.wear_percent))];
        break;
      case RecordStatus::kError:
        ++s.errors;
        break;
      case RecordStatus::kUnreadable:
        ++s.unreadable;
        break;
    }
  }
  return s;
}

std::vector<std::size_t> default_order(const std::vector<ResultRecord>& records) {
  std::vector<std::size_t> order(records.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  const auto group = [](RecordStatus s) {
    return s == RecordStatus::kOk ? 0 : (s == RecordStatus::kError ? 1 : 2);
  };
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    const ResultRecord& ra = records[a];
    const ResultRecord& rb = records[b];
    if (group(ra.status) != group(rb.status)) return group(ra.status) < group(rb.status);
    if (ra.status == RecordStatus::kOk) return ra.wear_percent > rb.wear_percent;
    return false;
  });
  return order;
}

std::string build_csv(const std::vector<ReportRow>& rows) {
  std::string out = "name,stripes,wear_percent,status,x_min,y_min,x_max,y_max\r\n";
  for (const ReportRow& row : rows) {
    const ResultRecord& r = row.record;
    out += csv_field(r.name);
    out += ',';
    out += csv_field(r.stripes_text);
    out += ',';
    out += csv_field(r.wear_text);
    out += ',';
    out += status_text(r.status);
    if (row.corner_state == ReportRow::CornerState::kReady) {
      for (const std::int64_t v :
           {row.corners.x_min, row.corners.y_min, row.corners.x_max, row.corners.y_max}) {
        out += ',';
        append_int(out, v);
      }
    } else {
      out += ",,,,";
    }
    out += "\r\n";
  }
  return out;
}

std::string build_page(const std::vector<ReportRow>& rows, const SettingsView& settings) {
  std::vector<ResultRecord> records;
  records.reserve(rows.size());
  for (const ReportRow& row : rows) records.push_back(row.record);
  const Summary summary = summarize(records);
  const std::vector<std::size_t> order = default_order(records);

  std::string out;
  out.reserve(4096 + rows.size() * 1500);
  out += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
  out += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
  out += "<title>Crossing wear report</title>\n<style>";
  out += kStyle;
  out += "</style>\n</head>\n<body>\n<header><h1>Crossing wear report</h1><p>From " +
         html_escape(kResultsPath) + " &middot; table: <a href=\"results.csv\">results.csv</a>" +
         "</p></header>\n";

  out += "<section class=\"summary\">\n<div class=\"counts\">";
  const auto count_box = [&](int n, const char* label, const char* cls) {
    out += "<div class=\"count";
    if (*cls) {
      out += ' ';
      out += cls;
    }
    out += "\"><span class=\"n\">" + std::to_string(n) + "</span><span class=\"l\">";
    out += label;
    out += "</span></div>";
  };
  count_box(summary.photos, "photos", "");
  count_box(summary.measured, "measured", "");
  count_box(summary.errors, "ERROR", "err");
  if (summary.unreadable > 0) count_box(summary.unreadable, "unreadable lines", "bad");
  out += "</div>\n";
  append_histogram(out, summary);
  append_settings(out, settings);
  out += "</section>\n<div id=\"sortbar\"></div>\n";

  // Images of the first rows are fetched at once so that the top of the page is complete on
  // load; the rest load as they are scrolled into view.
  constexpr std::size_t kEagerRows = 12;
  std::size_t position = 0;
  const auto group_section = [&](RecordStatus status, const char* group, const std::string& title,
                                 int count) {
    out += "<section><h2>" + title + " (" + std::to_string(count) + ")</h2>\n";
    if (count == 0) {
      out += "<p class=\"none\">None.</p></section>\n";
      return;
    }
    if (status == RecordStatus::kUnreadable) {
      out += "<table class=\"rows\" data-group=\"";
      out += group;
      out += "\"><thead><tr><th>Line</th><th>Text of the line</th></tr></thead>\n<tbody>\n";
    } else {
      append_table_head(out, group);
    }
    for (const std::size_t i : order) {
      if (rows[i].record.status != status) continue;
      if (status == RecordStatus::kUnreadable) {
        append_unreadable_row(out, rows[i], position);
      } else {
        append_photo_row(out, rows[i], position, position < kEagerRows);
      }
      ++position;
    }
    out += "</tbody></table></section>\n";
  };
  group_section(RecordStatus::kOk, "measured", "Measured photos, worst wear first",
                summary.measured);
  group_section(RecordStatus::kError, "error", "ERROR photos", summary.errors);
  if (summary.unreadable > 0) {
    group_section(RecordStatus::kUnreadable, "unreadable",
                  "Lines of " + html_escape(kResultsPath) + " that could not be read",
                  summary.unreadable);
  }

  out += "<script>";
  out += kScript;
  out += "</script>\n</body>\n</html>\n";
  return out;
}

}  // namespace cw::tools

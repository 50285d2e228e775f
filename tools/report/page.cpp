#include "tools/report/page.h"

#include <algorithm>

#include "tools/report/page_assets.h"
#include "tools/report/report_paths.h"
#include "tools/report/summary.h"
#include "tools/report/text_encoding.h"

namespace cw::tools {

namespace {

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
  out += kPageStyle;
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
  out += kPageScript;
  out += "</script>\n</body>\n</html>\n";
  return out;
}

}  // namespace cw::tools

#include "tools/report/page.h"

#include <algorithm>

#include "app/output_tree.h"
#include "tools/report/map_svg.h"
#include "tools/report/page_assets.h"
#include "tools/report/page_comparison.h"
#include "tools/report/page_rows.h"
#include "tools/report/repaint_page.h"
#include "tools/report/summary.h"
#include "tools/report/text_encoding.h"

namespace cw::tools {

namespace {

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

void append_map_section(std::string& out, const std::vector<ReportRow>& rows, int positioned,
                        int photos) {
  out += "<section id=\"map\"><h2>Map (" + std::to_string(positioned) + " of " +
         std::to_string(photos) + " photos have a position)</h2>\n";
  const std::string svg = build_map_svg(rows);
  if (svg.empty()) {
    out += "<p class=\"none\">No photo has a GPS position in its Exif block.</p></section>\n";
    return;
  }
  out += "<figure class=\"map\">" + svg + "<figcaption><span class=\"legend\">";
  out += "wear (%): ";
  for (const WearBand& band : kWearBands) {
    out += "<span class=\"sw\" style=\"background:" + std::string(band.colour) + "\"></span>" +
           band.label + " ";
  }
  out += "<span class=\"sw\" style=\"background:" + std::string(kErrorColour) +
         "\"></span>ERROR "
         "<span class=\"sw ring\"></span>check by eye</span><br>Positions from the photos' "
         "GPS fields, drawn to scale around the survey's centre, north up; the background shows "
         "no map data. A point links to its row.</figcaption></figure></section>\n";
}

void append_settings(std::string& out, const SettingsView& settings) {
  out += "<div class=\"settings\"><h2>Settings</h2>";
  switch (settings.state) {
    case SettingsView::State::kMissing:
      out += "<p class=\"problem\">" + html_escape(app::kSettingsPath) + " not found.</p>";
      break;
    case SettingsView::State::kUnreadable:
      out += "<p class=\"problem\">" + html_escape(app::kSettingsPath) +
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
  out += "<p class=\"note\">" + html_escape(app::kSettingsPath) +
         " as it stands now; it may have changed since the run.</p></div>\n";
}

}  // namespace

std::string build_page(const std::vector<ReportRow>& rows, const SettingsView& settings,
                       const SurveyComparison* comparison, const RepaintPlan* repaint) {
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
         html_escape(app::OutputTree().results_file()) +
         " &middot; table: <a href=\"results.csv\">results.csv</a>" +
         (repaint != nullptr ? " &middot; <a href=\"#repaint\">repaint list</a>" : "") +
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
  int positioned = 0, to_check = 0, verified = 0;
  for (const ReportRow& row : rows) {
    if (row.record.status == RecordStatus::kUnreadable) continue;
    positioned += row.position ? 1 : 0;
    to_check += check_by_eye(row) ? 1 : 0;
    verified += row.verified.verified() ? 1 : 0;
  }
  count_box(positioned, "with a position", "");
  count_box(verified, "verified", "");
  count_box(to_check, "to check by eye", to_check > 0 ? "bad" : "");
  if (repaint != nullptr) count_box(static_cast<int>(repaint->list.size()), "to repaint", "");
  out += "</div>\n";
  append_histogram(out, summary);
  append_settings(out, settings);
  out += "</section>\n";
  append_map_section(out, rows, positioned, summary.photos - summary.unreadable);
  out += "<div id=\"sortbar\"></div>\n";

  // Images of the first rows are fetched at once so that the top of the page is complete on
  // load; the rest load as they are scrolled into view.
  constexpr std::size_t kEagerRows = 12;
  std::size_t position = 0;
  // The measured results are split by their verification: those without a verified result
  // stand apart, so that the worst-wear list starts with results that can be trusted.
  const auto in_group = [&](const ReportRow& row, const char* group) {
    const std::string g = group;
    if (g == "check") return row.record.status == RecordStatus::kOk && check_by_eye(row);
    if (g == "measured") return row.record.status == RecordStatus::kOk && !check_by_eye(row);
    if (g == "error") return row.record.status == RecordStatus::kError;
    return row.record.status == RecordStatus::kUnreadable;
  };
  const auto group_section = [&](RecordStatus status, const char* group, const std::string& title,
                                 const std::string& note) {
    int count = 0;
    for (const ReportRow& row : rows) count += in_group(row, group) ? 1 : 0;
    out += "<section id=\"group-" + std::string(group) + "\"><h2>" + title + " (" +
           std::to_string(count) + ")</h2>\n";
    if (!note.empty()) out += "<p class=\"note\">" + note + "</p>\n";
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
      if (!in_group(rows[i], group)) continue;
      if (status == RecordStatus::kUnreadable) {
        append_unreadable_row(out, rows[i], position);
      } else {
        append_photo_row(out, rows[i], position, position < kEagerRows);
      }
      ++position;
    }
    out += "</tbody></table></section>\n";
  };
  group_section(RecordStatus::kOk, "check", "Check by eye",
                "Measured results that have no verified result (no count made on the whole "
                "photo agrees with another count), worst wear first; each row says why.");
  group_section(RecordStatus::kOk, "measured", "Verified results, worst wear first",
                "Two independent counts agree, one of them made on the whole photo; their "
                "flags still show.");
  group_section(RecordStatus::kError, "error", "ERROR photos", "");
  if (summary.unreadable > 0) {
    group_section(
        RecordStatus::kUnreadable, "unreadable",
        "Lines of " + html_escape(app::OutputTree().results_file()) + " that could not be read",
        "");
  }
  if (comparison != nullptr) append_comparison_section(out, rows, *comparison);
  if (repaint != nullptr) append_repaint_sections(out, rows, *repaint, comparison);

  out += "<script>";
  out += kPageScript;
  out += "</script>\n</body>\n</html>\n";
  return out;
}

}  // namespace cw::tools

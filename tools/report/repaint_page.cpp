#include "tools/report/repaint_page.h"

#include <cstdio>

#include "app/output_tree.h"
#include "tools/report/page_rows.h"
#include "tools/report/repaint_files.h"
#include "tools/report/text_encoding.h"

namespace cw::tools {

namespace {

const char* const kDash = "&ndash;";

std::string position_text(const ReportRow& row) {
  if (!row.position) return "<span class=\"note\">no position</span>";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.5f, %.5f", row.position->latitude, row.position->longitude);
  std::string out = buf;
  if (!row.position->taken.empty()) out += "<br>" + shown(row.position->taken);
  return out;
}

// The feature's name in a span of its own, then its distance; a dash outside any area.
std::string area_cell(const ReportRow& row, const RepaintPlan& plan) {
  std::string out = "<td class=\"area\">";
  if (row.priority) {
    out += "<span class=\"an\">" + shown(list_name(row.priority->feature)) +
           "</span> <span class=\"note\">(" + priority_distance_text(row) + " m)</span>";
  } else if (plan.options.priority_layer && !row.position) {
    out += "<span class=\"note\">unknown: no position</span>";
  } else {
    out += kDash;
  }
  return out + "</td>";
}

std::string rate_cell(const RepaintEntry& entry) {
  const std::string rate = change_per_year_text(entry);
  return "<td class=\"rate\">" + (rate.empty() ? std::string(kDash) : rate) + "</td>";
}

// The wear the entry is listed by.
std::string wear_cell(const RepaintEntry& entry) {
  return "<td class=\"wear\">" + html_escape(entry.wear_text) + "%</td>";
}

// The printed wear rate beside it; a dash for an ERROR line.
std::string printed_cell(const ReportRow& row) {
  const std::string printed = printed_wear_text(row);
  return "<td class=\"printed\">" +
         (printed.empty() ? std::string(kDash) : html_escape(printed) + "%") + "</td>";
}

std::string row_link(const ReportRow& row) {
  return "<a href=\"#row-" + std::to_string(row.record.line_number) + "\">" +
         shown(row.record.name) + "</a>";
}

void append_list_table(std::string& out, const std::vector<ReportRow>& rows,
                       const RepaintPlan& plan) {
  if (plan.list.empty()) {
    out += "<p class=\"none\">No crossing is on the list.</p>\n";
    return;
  }
  out +=
      "<table class=\"pairs repaint\" data-part=\"list\"><thead><tr><th>Rank</th><th>Name</th>"
      "<th>Verified wear</th><th>Class</th><th>Printed wear</th><th>Priority area</th>"
      "<th>Change a year (points)</th><th>Position</th></tr></thead>\n<tbody>\n";
  for (std::size_t rank = 0; rank < plan.list.size(); ++rank) {
    const RepaintEntry& entry = plan.list[rank];
    const ReportRow& row = rows[entry.row];
    out += "<tr data-repaint=\"" + std::to_string(rank + 1) + "\" data-line=\"" +
           std::to_string(row.record.line_number) + "\"><td class=\"rank\">" +
           std::to_string(rank + 1) + "</td><td class=\"name\">" + row_link(row) + "</td>" +
           wear_cell(entry) + "<td class=\"cls\">" + std::to_string(entry.wear_class) + "</td>" +
           printed_cell(row) + area_cell(row, plan) + rate_cell(entry) + "<td class=\"pos\">" +
           position_text(row) + "</td></tr>\n";
  }
  out += "</tbody></table>\n";
}

void append_soon(std::string& out, const std::vector<ReportRow>& rows, const RepaintPlan& plan,
                 const SurveyComparison* comparison) {
  out += "<section id=\"repaint-soon\"><h2>Soon (" + std::to_string(plan.soon.size()) +
         ")</h2>\n<p class=\"note\">Crossings below " + html_escape(plan.options.threshold_text) +
         "% whose results no flag marks and that reach it within the time between the two "
         "surveys, if their wear keeps growing as it did: the wear now plus its change since the "
         "earlier survey.</p>\n";
  if (!plan.compared || comparison == nullptr) {
    out += "<p class=\"none\">Needs an earlier survey (--compare).</p></section>\n";
    return;
  }
  if (plan.soon.empty()) {
    out += "<p class=\"none\">None.</p></section>\n";
    return;
  }
  out +=
      "<table class=\"pairs repaint\" data-part=\"soon\"><thead><tr><th>Name</th>"
      "<th>Verified wear now</th>"
      "<th>Change (points)</th><th>Days between</th><th>After as long again</th>"
      "<th>Change a year (points)</th>"
      "<th>Priority area</th></tr></thead>\n<tbody>\n";
  for (const RepaintEntry& entry : plan.soon) {
    const ReportRow& row = rows[entry.row];
    const RowChange& ch = comparison->rows[entry.row];
    out += "<tr data-soon=\"" + std::to_string(row.record.line_number) + "\"><td class=\"name\">" +
           row_link(row) + "</td>" + wear_cell(entry) + "<td>+" + decimal_text(*ch.wear_change, 2) +
           "</td><td>" + (ch.days ? decimal_text(*ch.days, 1) : std::string(kDash)) +
           "</td><td class=\"then\">" + decimal_text(*entry.projected_wear, 2) + "%</td>" +
           rate_cell(entry) + area_cell(row, plan) + "</tr>\n";
  }
  out += "</tbody></table></section>\n";
}

// Why a crossing at the threshold is not on the list.
std::string doubt_reasons(const ReportRow& row) {
  if (check_by_eye(row)) return check_reasons(row);
  if (!row.verified.wear_percent) {
    return "verified count, but no verified wear: the second opinion gives no wear estimate";
  }
  // Verified, yet not trusted: a predicate beside the verification left it off.
  return "not trusted for a work order";
}

void append_check_first(std::string& out, const std::vector<ReportRow>& rows,
                        const RepaintPlan& plan) {
  out += "<section id=\"repaint-check\"><h2>Check before ordering (" +
         std::to_string(plan.check_first.size()) +
         ")</h2>\n<p class=\"note\">Measured crossings at or above " +
         html_escape(plan.options.threshold_text) +
         "% by any estimate that have no verified result (or a verified count without a "
         "verified wear): they stay off the list, so that a work order never holds a crossing "
         "whose figures no independent count confirms, until someone has looked.</p>\n";
  if (plan.check_first.empty()) {
    out += "<p class=\"none\">None.</p></section>\n";
    return;
  }
  out +=
      "<table class=\"pairs repaint\" data-part=\"check-first\"><thead><tr><th>Name</th>"
      "<th>Wear</th><th>Class</th><th>Printed wear</th><th>Priority area</th>"
      "<th>Why it is doubtful</th></tr></thead>"
      "\n<tbody>\n";
  for (const RepaintEntry& entry : plan.check_first) {
    const ReportRow& row = rows[entry.row];
    out += "<tr data-check-first=\"" + std::to_string(row.record.line_number) +
           "\"><td class=\"name\">" + row_link(row) + "</td>" + wear_cell(entry) +
           "<td class=\"cls\">" + std::to_string(entry.wear_class) + "</td>" + printed_cell(row) +
           area_cell(row, plan) + "<td class=\"why\">" + shown(doubt_reasons(row)) + "</td></tr>\n";
  }
  out += "</tbody></table></section>\n";
}

const char* const kPrintStyle = R"css(
@page { size: A4; margin: 12mm 10mm; }
body { font-family: system-ui, "Noto Sans", "Noto Sans CJK JP", sans-serif; color: #111;
       margin: 0; font-size: 10pt; }
h1 { font-size: 16pt; margin: 0 0 2mm; }
header p { margin: 0 0 2mm; }
table.list { border-collapse: collapse; width: 100%; }
table.list thead { display: table-header-group; }
table.list th { text-align: left; font-size: 8.5pt; border-bottom: 1.5pt solid #333;
                padding: 1mm 1.5mm; }
table.list td { border-bottom: 0.5pt solid #999; padding: 1.5mm; vertical-align: top; }
table.list tr { break-inside: avoid; page-break-inside: avoid; }
td.rank { font-size: 14pt; font-weight: 600; text-align: right; }
td.img img { display: block; width: 42mm; height: auto; }
td.name { font-weight: 600; overflow-wrap: break-word; }
td.wear { font-size: 12pt; font-weight: 600; white-space: nowrap; }
td.cls { font-size: 12pt; text-align: center; }
td.pos { font-family: ui-monospace, monospace; font-size: 8.5pt; white-space: nowrap; }
.note { color: #555; font-size: 8.5pt; }
)css";

}  // namespace

std::string wear_classes_text(const WearClasses& classes) {
  std::string out;
  for (int n = 1; n <= static_cast<int>(classes.bounds.size()) + 1; ++n) {
    if (n > 1) out += ", ";
    out += std::to_string(n) + " " + wear_class_range(n, classes);
  }
  return out;
}

std::string repaint_rule_text(const RepaintPlan& plan) {
  std::string out =
      "Crossings with a verified result (two independent counts agree, one of them made on the "
      "whole photo) whose verified wear is " +
      plan.options.threshold_text + "% or more; ";
  if (plan.options.priority_layer) {
    out += "first those in a priority area (within " +
           decimal_text(plan.options.priority_distance_m, 2) + " m on the ground of a feature of " +
           *plan.options.priority_layer + ", or inside one of its polygons), then the others, ";
  }
  return out + "worst verified wear first.";
}

void append_repaint_sections(std::string& out, const std::vector<ReportRow>& rows,
                             const RepaintPlan& plan, const SurveyComparison* comparison) {
  out += "<section id=\"repaint\"><h2>Repaint list (" + std::to_string(plan.list.size()) +
         ")</h2>\n<p class=\"note\">" + shown(repaint_rule_text(plan)) +
         " Wear classes: " + html_escape(wear_classes_text(plan.options.classes)) +
         ". Also as <a href=\"repaint.csv\">repaint.csv</a> and "
         "<a href=\"repaint.geojson\">repaint.geojson</a>, and to print: "
         "<a href=\"repaint.html\">repaint.html</a>.</p>\n";
  append_list_table(out, rows, plan);
  out += "</section>\n";
  append_soon(out, rows, plan, comparison);
  append_check_first(out, rows, plan);
}

std::string build_repaint_page(const std::vector<ReportRow>& rows, const RepaintPlan& plan) {
  std::string out;
  out += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
  out += "<title>Repaint list</title>\n<style>";
  out += kPrintStyle;
  out += "</style>\n</head>\n<body>\n<header><h1>Repaint list (" +
         std::to_string(plan.list.size()) + " crossings)</h1><p>" + shown(repaint_rule_text(plan)) +
         "</p><p class=\"note\">Wear classes: " +
         html_escape(wear_classes_text(plan.options.classes)) + ". From " +
         html_escape(app::OutputTree().results_file()) + ".</p></header>\n";
  if (plan.list.empty()) {
    out += "<p>No crossing is on the list.</p>\n</body>\n</html>\n";
    return out;
  }
  out +=
      "<table class=\"list\"><thead><tr><th>Rank</th><th>Photo</th><th>Crossing</th>"
      "<th>Position</th><th>Verified wear</th><th>Class</th><th>Printed wear</th>"
      "<th>Priority area</th><th>Change a year (points)</th></tr></thead>\n<tbody>\n";
  for (std::size_t rank = 0; rank < plan.list.size(); ++rank) {
    const RepaintEntry& entry = plan.list[rank];
    const ReportRow& row = rows[entry.row];
    const ThumbStage& stage = kThumbStages[0];
    const Thumbnail& thumb = row.thumbs[0];
    out += "<tr data-repaint=\"" + std::to_string(rank + 1) + "\"><td class=\"rank\">" +
           std::to_string(rank + 1) + "</td><td class=\"img\">";
    // Images load at once: a page printed while they were still waiting would show none.
    if (thumb.state == Thumbnail::State::kReady) {
      out += "<img src=\"" + html_escape(thumbnail_url(stage.folder, row.record.name)) +
             "\" width=\"" + std::to_string(thumb.width) + "\" height=\"" +
             std::to_string(thumb.height) + "\" alt=\"" + html_escape(stage.caption) + "\">";
    } else {
      out += "<span class=\"note\">no photo</span>";
    }
    out += "</td><td class=\"name\">" + shown(list_name(row.record.name)) +
           "</td><td class=\"pos\">" + position_text(row) + "</td>" + wear_cell(entry) +
           "<td class=\"cls\">" + std::to_string(entry.wear_class) + "</td>" + printed_cell(row) +
           area_cell(row, plan) + rate_cell(entry) + "</tr>\n";
  }
  out += "</tbody></table>\n</body>\n</html>\n";
  return out;
}

}  // namespace cw::tools

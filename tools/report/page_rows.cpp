#include "tools/report/page_rows.h"

#include <cstdio>

#include "tools/report/checked_rows.h"
#include "tools/report/csv_table.h"
#include "tools/report/text_encoding.h"

namespace cw::tools {

namespace {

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

void append_position_cell(std::string& out, const ReportRow& row) {
  out += "<td class=\"pos\">";
  if (row.position) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.5f, %.5f", row.position->latitude, row.position->longitude);
    out += buf;
    if (!row.position->taken.empty()) out += "<br>" + shown(row.position->taken);
    if (row.priority) {
      out += "<div class=\"area\">priority area: " + shown(row.priority->feature) + " (" +
             decimal_text(row.priority->distance_m, 1) + " m)</div>";
    }
  } else {
    out += "<span class=\"note\">no position";
    if (!row.position_problem.empty()) out += ": " + shown(row.position_problem);
    out += "</span>";
  }
  out += "</td>";
}

// The second opinion under the printed count: the painted stripes it counts and the share of
// its variants that back the printed count.
std::string second_count_note(const ReportRow& row) {
  if (!row.evidence || !row.evidence->second_opinion) return {};
  const PhotoEvidence& e = *row.evidence;
  std::string out = "<div class=\"sec\">second count ";
  out += e.second_count ? std::to_string(*e.second_count) + " painted" : std::string("none");
  if (const std::string backed = second_confidence_text(row); !backed.empty()) {
    out += ", confidence " + backed;
  }
  return out + "</div>";
}

void append_review_cell(std::string& out, const ReportRow& row) {
  out += "<td class=\"review\">" + checked_html(row);
  bool any = false;
  for (std::size_t i = 0; i < kFlagCount; ++i) {
    const FlagValue& f = row.flags[i];
    if (f.state != FlagValue::State::kRaised) continue;
    out += any ? "" : "<ul class=\"reasons\">";
    any = true;
    out +=
        "<li data-flag=\"" + std::string(kFlagInfo[i].column) + "\">" + shown(f.reason) + "</li>";
  }
  if (any) out += "</ul>";
  for (std::size_t i = 0; i < kFlagCount; ++i) {
    const FlagValue& f = row.flags[i];
    if (f.state != FlagValue::State::kNotAvailable) continue;
    out += "<div class=\"note\">" + std::string(kFlagInfo[i].title) + ": not available (" +
           shown(f.reason) + ")</div>";
  }
  out += "</td>";
}

}  // namespace

std::string shown(std::string_view text) { return html_escape(displayable_text(text)); }

void append_table_head(std::string& out, const char* group) {
  out += "<table class=\"rows\" data-group=\"";
  out += group;
  out += "\"><thead><tr><th>Line</th>";
  for (const ThumbStage& stage : kThumbStages) {
    out += "<th>";
    out += stage.caption;
    out += "</th>";
  }
  out +=
      "<th>Name</th><th>Stripes</th><th>Wear</th><th>Window</th><th>Position</th>"
      "<th>Review</th></tr></thead>\n<tbody>\n";
}

void append_photo_row(std::string& out, const ReportRow& row, std::size_t order, bool eager) {
  const ResultRecord& r = row.record;
  const bool ok = r.status == RecordStatus::kOk;
  const std::string line = std::to_string(r.line_number);
  out += "<tr data-row=\"" + line + "\" id=\"row-" + line + "\" data-order=\"" +
         std::to_string(order) + "\" data-name=\"" + shown(r.name) + "\"";
  if (ok) {
    out += " data-stripes=\"" + html_escape(r.stripes_text) + "\" data-wear=\"" +
           html_escape(r.wear_text) + "\"";
  }
  out += ok ? " class=\"st-ok\"" : " class=\"st-error\"";
  out += needs_check(row.flags) ? " data-flagged=\"1\">" : ">";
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
    out +=
        "<td class=\"stripes\">" + html_escape(r.stripes_text) + second_count_note(row) + "</td>";
    out += "<td class=\"wear\"><span class=\"wt\">" + html_escape(r.wear_text) +
           "%</span><div class=\"bar\"><span style=\"width:" + html_escape(width) +
           "%\"></span></div>";
    if (row.wear_class > 0)
      out += "<div class=\"cls\">class " + std::to_string(row.wear_class) + "</div>";
    if (const std::string wear = second_wear_text(row); !wear.empty()) {
      out += "<div class=\"sec\">second estimate " + wear + "%</div>";
    }
    out += "</td>";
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
  out += "</td>";
  append_position_cell(out, row);
  append_review_cell(out, row);
  out += "</tr>\n";
}

void append_unreadable_row(std::string& out, const ReportRow& row, std::size_t order) {
  const ResultRecord& r = row.record;
  out += "<tr data-row=\"" + std::to_string(r.line_number) + "\" data-order=\"" +
         std::to_string(order) + "\" data-name=\"" + shown(r.name) + "\" class=\"st-unreadable\">";
  out += "<td class=\"num\">" + std::to_string(r.line_number) + "</td><td class=\"raw\"><code>" +
         shown(r.name) + "</code></td></tr>\n";
}
}  // namespace cw::tools

#include "tools/report/page_rows.h"

#include <array>
#include <cstdio>
#include <optional>
#include <utility>
#include <vector>

#include "tools/report/checked_rows.h"
#include "tools/report/csv_table.h"
#include "tools/report/text_encoding.h"

namespace cw::tools {

namespace {

// The outline of the crossing that the whole-photo search found, drawn over the thumbnail of
// the photo in the photo's own pixels (the SVG's view box is the photo), so that it sits where
// the crossing is at any thumbnail size. Empty without an outline.
std::string whole_photo_overlay(const Thumbnail& thumb, const ReportRow& row) {
  if (!row.evidence || !row.evidence->whole_photo || thumb.source_width <= 0 ||
      thumb.source_height <= 0) {
    return {};
  }
  const std::vector<std::array<double, 2>>& outline = row.evidence->whole_photo->outline;
  if (outline.size() != 4) return {};
  std::string points;
  for (const std::array<double, 2>& p : outline) {
    if (!points.empty()) points += ' ';
    points += decimal_text(p[0], 1) + ',' + decimal_text(p[1], 1);
  }
  return "<svg class=\"wp\" width=\"" + std::to_string(thumb.width) + "\" height=\"" +
         std::to_string(thumb.height) + "\" viewBox=\"0 0 " + std::to_string(thumb.source_width) +
         ' ' + std::to_string(thumb.source_height) +
         "\" preserveAspectRatio=\"none\" aria-hidden=\"true\"><polygon points=\"" + points +
         "\" vector-effect=\"non-scaling-stroke\"/></svg>";
}

void append_thumbnail(std::string& out, const ThumbStage& stage, const Thumbnail& thumb,
                      const ReportRow& row, bool eager, bool with_outline) {
  const std::string folder = stage.folder;
  const std::string& name = row.record.name;
  if (thumb.state == Thumbnail::State::kReady) {
    const std::string overlay = with_outline ? whole_photo_overlay(thumb, row) : std::string();
    out += "<a href=\"" + html_escape(stage_image_url(folder, name)) + "\"" +
           (overlay.empty() ? "" : " class=\"ov\"") + "><img src=\"" +
           html_escape(thumbnail_url(folder, name)) + "\" width=\"" + std::to_string(thumb.width) +
           "\" height=\"" + std::to_string(thumb.height) + "\" alt=\"" +
           html_escape(stage.caption) + "\"" + (eager ? "" : " loading=\"lazy\"") + ">" + overlay +
           "</a>";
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

// The whole-photo counts under it: the bars found in the photo and how many the window holds.
std::string whole_photo_note(const ReportRow& row) {
  if (!row.evidence) return {};
  std::string out;
  const std::pair<const std::optional<WholePhotoCount>*, const char*> routes[] = {
      {&row.evidence->whole_photo, "whole photo"},
      {&row.evidence->whole_photo_learned, "whole photo (learned)"},
      {&row.evidence->whole_photo_strips, "whole photo (strips)"},
      {&row.evidence->whole_photo_opinion, "whole photo (second count in its band)"}};
  for (const auto& [count, label] : routes) {
    if (!*count) continue;
    const WholePhotoCount& w = **count;
    out += "<div class=\"sec\">" + std::string(label) + ' ';
    if (w.count) {
      out += std::to_string(*w.count) + " painted";
      if (w.in_window) out += ", " + std::to_string(*w.in_window) + " in window";
      if (w.cut_by_edge && *w.cut_by_edge > 0) {
        out += ", " + std::to_string(*w.cut_by_edge) + " cut by edge";
      }
      // The smaller counts it gives as well, which a verified count may be.
      for (std::size_t k = 0; k < w.also_given.size(); ++k) {
        out += (k == 0 ? ", also " : " or ") + std::to_string(w.also_given[k]);
      }
      if (w.agreement) out += ", its variants agree " + decimal_text(*w.agreement, 2);
    } else {
      out += "none";
    }
    out += "</div>";
  }
  return out;
}

// The verified count, under the printed one.
std::string verified_count_note(const ReportRow& row) {
  if (!row.verified.stripes) return {};
  return "<div class=\"ver\">verified " + std::to_string(*row.verified.stripes) + " painted (" +
         html_escape(verified_by_text(row.verified)) + ")</div>";
}

// The verified wear, beside the printed one.
std::string verified_wear_note(const ReportRow& row) {
  if (!row.verified.verified()) return {};
  const std::string wear = verified_wear_text(row.verified);
  return "<div class=\"ver\">verified wear " + (wear.empty() ? std::string("none") : wear + "%") +
         "</div>";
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
  if (!any && check_by_eye(row)) {
    out += "<ul class=\"reasons\"><li class=\"unconfirmed\">" + std::string(kUnconfirmedReason) +
           "</li>";
    any = true;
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
  for (std::size_t i = 0; i < kThumbStages.size(); ++i) {
    out += "<th>";
    out += kThumbStages[i].caption;
    // The photo's thumbnail carries the window (drawn by the run) and the whole-photo outline.
    if (i == 0) {
      out +=
          "<div class=\"legend note\"><span class=\"ln\"></span>window "
          "<span class=\"ln wp\"></span>crossing found in the whole photo</div>";
    }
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
  out += check_by_eye(row) ? " data-flagged=\"1\">" : ">";
  out += "<td class=\"num\">" + std::to_string(r.line_number) + "</td>";
  for (std::size_t i = 0; i < kThumbStages.size(); ++i) {
    out += "<td class=\"img\">";
    // The first stage is the photo with its window: the whole-photo outline goes over it.
    append_thumbnail(out, kThumbStages[i], row.thumbs[i], row, eager, i == 0);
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
    out += "<td class=\"stripes\">" + html_escape(r.stripes_text) + second_count_note(row) +
           whole_photo_note(row) + verified_count_note(row) + "</td>";
    out += "<td class=\"wear\"><span class=\"wt\">" + html_escape(r.wear_text) +
           "%</span><div class=\"bar\"><span style=\"width:" + html_escape(width) +
           "%\"></span></div>";
    if (row.wear_class > 0)
      out += "<div class=\"cls\">class " + std::to_string(row.wear_class) + "</div>";
    if (const std::string wear = second_wear_text(row); !wear.empty()) {
      out += "<div class=\"sec\">second estimate " + wear + "%</div>";
    }
    out += verified_wear_note(row) + "</td>";
  } else {
    // An ERROR line can still be verified by the second opinion and the whole photo.
    out += "<td class=\"stripes\">ERROR" + second_count_note(row) + whole_photo_note(row) +
           verified_count_note(row) + "</td><td class=\"wear\"><span class=\"wt\">ERROR</span>" +
           verified_wear_note(row) + "</td>";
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

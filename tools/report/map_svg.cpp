#include "tools/report/map_svg.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "common/numeric.h"
#include "tools/report/text_encoding.h"

namespace cw::tools {

namespace {

constexpr double kMinimumSpanMetres = 200.0;  // so that one point or a tight cluster still reads
constexpr int kMargin = 36;

std::string px(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f", v);
  return buf;
}

bool on_map(const ReportRow& row) {
  return row.position.has_value() && row.record.status != RecordStatus::kUnreadable;
}

std::string length_text(double metres) {
  if (metres >= 1000.0) return decimal_text(metres / 1000.0, 1) + " km";
  return decimal_text(metres, 0) + " m";
}

}  // namespace

const char* wear_colour(const ReportRow& row) {
  if (row.record.status != RecordStatus::kOk) return kErrorColour;
  const double w = row.record.wear_percent;
  if (!(w > 0.0)) return kWearBands[0].colour;  // also keeps a NaN out of the cast below
  const std::size_t band = w >= 50.0 ? 5 : static_cast<std::size_t>(w / 10.0);
  return kWearBands[band].colour;
}

double scale_bar_metres(double metres) {
  if (!(metres >= 1.0)) return 1.0;
  const double power = std::pow(10.0, std::floor(std::log10(metres)));
  for (const double step : {5.0, 2.0, 1.0}) {
    if (step * power <= metres) return step * power;
  }
  return power;
}

std::string build_map_svg(const std::vector<ReportRow>& rows) {
  double lat_lo = 90, lat_hi = -90, lon_lo = 180, lon_hi = -180;
  int positioned = 0;
  for (const ReportRow& row : rows) {
    if (!on_map(row)) continue;
    ++positioned;
    lat_lo = std::min(lat_lo, row.position->latitude);
    lat_hi = std::max(lat_hi, row.position->latitude);
    lon_lo = std::min(lon_lo, row.position->longitude);
    lon_hi = std::max(lon_hi, row.position->longitude);
  }
  if (positioned == 0) return {};

  // Metres east and north of the survey's centre; good to a fraction of a percent over a town.
  const double lat0 = (lat_lo + lat_hi) / 2.0, lon0 = (lon_lo + lon_hi) / 2.0;
  const double per_degree = kEarthRadiusMetres * kPi / 180.0;
  const double east_per_degree = per_degree * std::cos(lat0 * kPi / 180.0);
  const double span_e = std::max(kMinimumSpanMetres, (lon_hi - lon_lo) * east_per_degree);
  const double span_n = std::max(kMinimumSpanMetres, (lat_hi - lat_lo) * per_degree);
  const double inner_w = kMapWidth - 2.0 * kMargin, inner_h = kMapHeight - 2.0 * kMargin;
  const double scale = std::min(inner_w / span_e, inner_h / span_n);  // pixels per metre
  const auto x_of = [&](double lon) {
    return kMapWidth / 2.0 + (lon - lon0) * east_per_degree * scale;
  };
  const auto y_of = [&](double lat) {
    return kMapHeight / 2.0 - (lat - lat0) * per_degree * scale;
  };

  const std::string w = std::to_string(kMapWidth), h = std::to_string(kMapHeight);
  std::string out = "<svg class=\"map\" role=\"img\" width=\"" + w + "\" height=\"" + h +
                    "\" viewBox=\"0 0 " + w + " " + h + "\" data-points=\"" +
                    std::to_string(positioned) + "\">";
  out += "<title>Crossings by position, coloured by wear</title>";
  out += "<rect class=\"bg\" x=\"0\" y=\"0\" width=\"" + w + "\" height=\"" + h + "\"/>";

  // A grid at the scale bar's length, through the centre.
  const double bar_m = scale_bar_metres(inner_w / scale / 5.0);
  const double step = bar_m * scale;
  out += "<g class=\"grid\">";
  for (double x = std::fmod(kMapWidth / 2.0, step); x < kMapWidth; x += step) {
    out += "<line x1=\"" + px(x) + "\" y1=\"0\" x2=\"" + px(x) + "\" y2=\"" + h + "\"/>";
  }
  for (double y = std::fmod(kMapHeight / 2.0, step); y < kMapHeight; y += step) {
    out += "<line x1=\"0\" y1=\"" + px(y) + "\" x2=\"" + w + "\" y2=\"" + px(y) + "\"/>";
  }
  out += "</g>";

  // Points; those to check are drawn last so that their rings stay on top.
  for (const bool checked : {false, true}) {
    for (const ReportRow& row : rows) {
      if (!on_map(row) || check_by_eye(row) != checked) continue;
      const std::string line = std::to_string(row.record.line_number);
      const std::string label =
          displayable_text(row.record.name) + ": " +
          (row.record.status == RecordStatus::kOk ? row.record.wear_text + "% wear" : "ERROR") +
          (checked ? ", check by eye" : "");
      const double x = x_of(row.position->longitude), y = y_of(row.position->latitude);
      // The name beside the point, shortened so that neighbours stay readable.
      std::string name = displayable_text(row.record.name);
      if (name.size() > 16) {
        std::size_t cut = 15;
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
        name = name.substr(0, cut) + "\xE2\x80\xA6";  // an ellipsis
      }
      out += "<a href=\"#row-" + line + "\"><circle class=\"pt" + (checked ? " chk" : "") +
             "\" data-row=\"" + line + "\" cx=\"" + px(x) + "\" cy=\"" + px(y) +
             "\" r=\"7\" fill=\"" + wear_colour(row) + "\"><title>" + html_escape(label) +
             "</title></circle><text class=\"lbl\" x=\"" + px(x + 10) + "\" y=\"" + px(y + 4) +
             "\">" + html_escape(name) + "</text></a>";
    }
  }

  // Scale bar, bottom left; north arrow, top right.
  const double bar_x = kMargin / 2.0, bar_y = kMapHeight - kMargin / 2.0;
  out += "<g class=\"scale\"><rect x=\"" + px(bar_x) + "\" y=\"" + px(bar_y - 4) + "\" width=\"" +
         px(step) + "\" height=\"4\"/><text x=\"" + px(bar_x) + "\" y=\"" + px(bar_y - 8) + "\">" +
         length_text(bar_m) + "</text></g>";
  const double nx = kMapWidth - kMargin / 2.0 - 10, ny = kMargin / 2.0;
  out += "<g class=\"north\"><path d=\"M" + px(nx) + " " + px(ny) + " l-8 24 l8 -6 l8 6 z\"/>" +
         "<text x=\"" + px(nx) + "\" y=\"" + px(ny + 38) + "\" text-anchor=\"middle\">N</text></g>";
  out += "</svg>";
  return out;
}

}  // namespace cw::tools

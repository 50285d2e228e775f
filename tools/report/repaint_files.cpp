#include "tools/report/repaint_files.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "tools/report/text_encoding.h"

namespace cw::tools {

namespace {

using Json = nlohmann::ordered_json;

// Seven decimals of a degree are about a centimetre, far finer than any GPS fix.
double degrees(double v) { return std::round(v * 1e7) / 1e7; }

}  // namespace

std::string list_name(const std::string& name) { return displayable_text(name); }

std::string change_per_year_text(const RepaintEntry& entry) {
  return entry.change_per_year ? decimal_text(*entry.change_per_year, 2) : std::string();
}

std::string printed_wear_text(const ReportRow& row) {
  return row.record.status == RecordStatus::kOk ? row.record.wear_text : std::string();
}

std::string priority_distance_text(const ReportRow& row) {
  return row.priority ? decimal_text(row.priority->distance_m, 1) : std::string();
}

std::string build_repaint_csv(const std::vector<ReportRow>& rows, const RepaintPlan& plan) {
  std::string out =
      "rank,name,latitude,longitude,wear_percent,wear_class,priority_area,priority_distance_m,"
      "wear_change_per_year,printed_wear_percent\r\n";
  for (std::size_t rank = 0; rank < plan.list.size(); ++rank) {
    const RepaintEntry& entry = plan.list[rank];
    const ReportRow& row = rows[entry.row];
    out += std::to_string(rank + 1) + ',' + csv_field(list_name(row.record.name)) + ',';
    if (row.position) {
      out +=
          decimal_text(row.position->latitude, 7) + ',' + decimal_text(row.position->longitude, 7);
    } else {
      out += ',';
    }
    out += ',' + entry.wear_text + ',' + std::to_string(entry.wear_class) + ',';
    if (row.priority) out += csv_field(list_name(row.priority->feature));
    out += ',' + priority_distance_text(row) + ',' + change_per_year_text(entry) + ',' +
           printed_wear_text(row) + "\r\n";
  }
  return out;
}

std::string build_repaint_geojson(const std::vector<ReportRow>& rows, const RepaintPlan& plan) {
  Json features = Json::array();
  for (std::size_t rank = 0; rank < plan.list.size(); ++rank) {
    const RepaintEntry& entry = plan.list[rank];
    const ReportRow& row = rows[entry.row];
    Json props;
    props["rank"] = rank + 1;
    props["name"] = list_name(row.record.name);
    props["wear_percent"] = entry.wear_percent;
    props["wear_class"] = entry.wear_class;
    props["priority_area"] = row.priority ? Json(list_name(row.priority->feature)) : Json(nullptr);
    props["priority_distance_m"] =
        row.priority ? Json(std::round(row.priority->distance_m * 10.0) / 10.0) : Json(nullptr);
    props["wear_change_per_year"] = entry.change_per_year
                                        ? Json(std::round(*entry.change_per_year * 100.0) / 100.0)
                                        : Json(nullptr);
    props["printed_wear_percent"] =
        row.record.status == RecordStatus::kOk ? Json(row.record.wear_percent) : Json(nullptr);
    props["line"] = row.record.line_number;
    Json feature;
    feature["type"] = "Feature";
    if (row.position) {
      feature["geometry"] = {
          {"type", "Point"},
          {"coordinates", {degrees(row.position->longitude), degrees(row.position->latitude)}}};
    } else {
      feature["geometry"] = nullptr;
    }
    feature["properties"] = std::move(props);
    features.push_back(std::move(feature));
  }
  Json doc;
  doc["type"] = "FeatureCollection";
  doc["features"] = std::move(features);
  return doc.dump(1, ' ', false, Json::error_handler_t::replace) + "\n";
}

}  // namespace cw::tools

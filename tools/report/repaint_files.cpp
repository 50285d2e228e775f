#include "tools/report/repaint_files.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "tools/report/checked_rows.h"
#include "tools/report/geojson.h"
#include "tools/report/text_encoding.h"

namespace cw::tools {

namespace {

using Json = GeoJson;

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
      "wear_change_per_year,printed_wear_percent,checked_by_eye\r\n";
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
    out += ',' + entry.wear_text + ',' +
           (entry.wear_class > 0 ? std::to_string(entry.wear_class) : std::string()) + ',';
    if (row.priority) out += csv_field(list_name(row.priority->feature));
    out += ',' + priority_distance_text(row) + ',' + change_per_year_text(entry) + ',' +
           printed_wear_text(row) + ',' + (checked_repaint(row) ? "yes" : "") + "\r\n";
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
    props["wear_percent"] = entry.wear_text.empty() ? Json(nullptr) : Json(entry.wear_percent);
    props["wear_class"] = entry.wear_class > 0 ? Json(entry.wear_class) : Json(nullptr);
    props["priority_area"] = row.priority ? Json(list_name(row.priority->feature)) : Json(nullptr);
    props["priority_distance_m"] =
        row.priority ? Json(std::round(row.priority->distance_m * 10.0) / 10.0) : Json(nullptr);
    props["wear_change_per_year"] = entry.change_per_year
                                        ? Json(std::round(*entry.change_per_year * 100.0) / 100.0)
                                        : Json(nullptr);
    props["printed_wear_percent"] =
        row.record.status == RecordStatus::kOk ? Json(row.record.wear_percent) : Json(nullptr);
    props["line"] = row.record.line_number;
    props["checked_by_eye"] = checked_repaint(row);
    features.push_back(geojson_feature(row.position, std::move(props)));
  }
  return feature_collection_text(std::move(features));
}

}  // namespace cw::tools

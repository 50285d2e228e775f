#include "tools/report/geojson.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "tools/report/csv_table.h"

namespace cw::tools {

namespace {

using Json = nlohmann::ordered_json;

// Seven decimals of a degree are about a centimetre, far finer than any GPS fix.
double degrees(double v) { return std::round(v * 1e7) / 1e7; }

Json text_or_null(const std::string& s) { return s.empty() ? Json(nullptr) : Json(s); }

}  // namespace

std::string build_geojson(const std::vector<ReportRow>& rows, const SurveyComparison* comparison) {
  Json features = Json::array();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const ReportRow& row = rows[i];
    if (!row.position || row.record.status == RecordStatus::kUnreadable) continue;
    const ResultRecord& r = row.record;
    const bool ok = r.status == RecordStatus::kOk;
    Json props;
    props["line"] = r.line_number;
    props["name"] = r.name;
    props["stripes"] = ok ? Json(r.stripes) : Json(nullptr);
    props["wear_percent"] = ok ? Json(r.wear_percent) : Json(nullptr);
    props["status"] = status_text(r.status);
    props["taken"] = text_or_null(row.position->taken);
    props["check"] = check_by_eye(row);
    for (std::size_t f = 0; f < kFlagCount; ++f) {
      if (!kFlagInfo[f].appended)
        props[kFlagInfo[f].column] = text_or_null(flag_cell(row.flags[f]));
    }
    if (comparison != nullptr) {
      const RowChange& ch = comparison->rows[i];
      const bool paired =
          ch.kind == RowChange::Kind::kByPosition || ch.kind == RowChange::Kind::kByName;
      const EarlierCrossing* e = paired ? &comparison->earlier[ch.earlier] : nullptr;
      props["earlier_name"] = e ? Json(e->name) : Json(nullptr);
      props["earlier_wear_percent"] = e && e->wear ? Json(*e->wear) : Json(nullptr);
      props["wear_change"] = ch.wear_change ? Json(*ch.wear_change) : Json(nullptr);
      props["days_between"] = ch.days ? Json(std::round(*ch.days * 100.0) / 100.0) : Json(nullptr);
      props["paired_by"] = text_or_null(pairing_text(ch.kind));
      props["distance_m"] = ch.kind == RowChange::Kind::kByPosition
                                ? Json(std::round(ch.distance_m * 10.0) / 10.0)
                                : Json(nullptr);
    }
    props["wear_class"] = row.wear_class > 0 ? Json(row.wear_class) : Json(nullptr);
    const PhotoEvidence* e = row.evidence ? &*row.evidence : nullptr;
    props["second_count"] = e && e->second_count ? Json(*e->second_count) : Json(nullptr);
    props["second_confidence"] = e && e->second_confidence
                                     ? Json(std::round(*e->second_confidence * 100.0) / 100.0)
                                     : Json(nullptr);
    props["second_wear_percent"] =
        e && e->second_wear ? Json(std::round(*e->second_wear * 1000.0) / 10.0) : Json(nullptr);
    for (std::size_t f = 0; f < kFlagCount; ++f) {
      if (kFlagInfo[f].appended) props[kFlagInfo[f].column] = text_or_null(flag_cell(row.flags[f]));
    }
    const VerifiedResult& v = row.verified;
    props["verified_stripes"] = v.stripes ? Json(*v.stripes) : Json(nullptr);
    props["verified_wear_percent"] = v.wear_percent ? Json(*v.wear_percent) : Json(nullptr);
    props["verified_by"] = text_or_null(verified_by_text(v));
    Json feature;
    feature["type"] = "Feature";
    feature["geometry"] = {
        {"type", "Point"},
        {"coordinates", {degrees(row.position->longitude), degrees(row.position->latitude)}}};
    feature["properties"] = std::move(props);
    features.push_back(std::move(feature));
  }
  Json doc;
  doc["type"] = "FeatureCollection";
  doc["features"] = std::move(features);
  // Names that are not valid UTF-8 get U+FFFD in place of the broken bytes.
  return doc.dump(1, ' ', false, Json::error_handler_t::replace) + "\n";
}

}  // namespace cw::tools

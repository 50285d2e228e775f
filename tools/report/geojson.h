#pragma once
// The positioned results as GeoJSON (RFC 7946), for a GIS.

#include <string>
#include <vector>

#include "tools/report/report_rows.h"
#include "tools/report/survey_comparison.h"

namespace cw::tools {

// A FeatureCollection with one Point feature per row that has a position, in row order:
// coordinates [longitude, latitude] on WGS 84, properties line, name, stripes, wear_percent,
// status, taken, check and the flag columns of the CSV table (the reason, "not available: ...",
// or null), and with a comparison earlier_name, earlier_wear_percent, wear_change, days_between,
// paired_by and distance_m; then wear_class, the class of a measured result's printed wear; last
// the second opinion's second_count, second_confidence (two decimals) and second_wear_percent
// (one decimal), flag_disagree and flag_window_misses, and the verified result's
// verified_stripes, verified_wear_percent and verified_by. Numbers that do not apply are null.
std::string build_geojson(const std::vector<ReportRow>& rows,
                          const SurveyComparison* comparison = nullptr);

}  // namespace cw::tools

#pragma once
// The repaint list as files a road authority's own tools read: a CSV table and a GeoJSON layer.

#include <string>
#include <vector>

#include "tools/report/repaint_list.h"
#include "tools/report/report_rows.h"

namespace cw::tools {

// One row per crossing of the list, in rank order; UTF-8 (bytes of a name that are not UTF-8
// become U+FFFD), quoted per RFC 4180, CR LF line ends. Its columns:
//   rank,name,latitude,longitude,wear_percent,wear_class,priority_area,priority_distance_m,
//   wear_change_per_year,printed_wear_percent
// rank from 1; the position with seven decimals, empty without one; the verified wear the list
// rests on (one decimal) and its class;
// the priority feature's name and its ground distance in metres (0 inside a polygon), empty
// outside a priority area; the change in points a year, empty unless a comparison gives one; the
// wear rate as printed, empty for an ERROR line.
std::string build_repaint_csv(const std::vector<ReportRow>& rows, const RepaintPlan& plan);

// A FeatureCollection (RFC 7946) with one feature per crossing of the list, in rank order: a
// Point at [longitude, latitude], or no geometry (null) for a crossing without a position, and
// the properties of the CSV's columns (null where a cell is empty) and line, its line of the
// results file.
std::string build_repaint_geojson(const std::vector<ReportRow>& rows, const RepaintPlan& plan);

// The name a list shows: `name` with bytes that are not UTF-8, and control characters, replaced.
std::string list_name(const std::string& name);

// The cells of a row's change in points a year (two decimals) and ground distance to its
// priority feature (one decimal); empty when there is none.
std::string change_per_year_text(const RepaintEntry& entry);
std::string priority_distance_text(const ReportRow& row);
// The printed wear rate of a measured result; empty for an ERROR line.
std::string printed_wear_text(const ReportRow& row);

}  // namespace cw::tools

#include "tools/report/geojson.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tools/report/map_svg.h"
#include "tools/report/report_test_support.h"

namespace cw::tools {
namespace {

using report_test::count_of;
using report_test::rows_of;

std::vector<ReportRow> sample_rows() {
  std::vector<ReportRow> rows = rows_of(
      "north_east => 横断歩道本数:  7本　摩耗率:  12.3%\n"
      "south_west => 横断歩道本数:ERROR本　摩耗率:ERROR \n"
      "nowhere => 横断歩道本数:  4本　摩耗率:  50.0%\n"
      "bad \xFF name => 横断歩道本数: 31本　摩耗率:     0%\n");
  rows[0].position = PhotoPosition{35.6586, 139.7454, "2024-05-01T09:12:30Z"};
  rows[1].position = PhotoPosition{-34.6037, -58.3816, ""};
  rows[3].position = PhotoPosition{35.6590, 139.7460, "2024-05-01T18:20:00"};
  rows[1].flags[static_cast<std::size_t>(Flag::kErrorLine)] = {FlagValue::State::kRaised,
                                                               "ERROR line"};
  rows[3].flags[static_cast<std::size_t>(Flag::kCountHigh)] = {FlagValue::State::kRaised,
                                                               "31 stripes printed: above 20"};
  rows[3].flags[static_cast<std::size_t>(Flag::kWindowEdge)] = {FlagValue::State::kNotAvailable,
                                                                "no corner file"};
  report_test::mark_verified(rows[0], 12.3, 6);
  return rows;
}

TEST(BuildGeojson, OnePointPerPositionedRowLongitudeFirst) {
  const nlohmann::json doc = nlohmann::json::parse(build_geojson(sample_rows()));
  EXPECT_EQ(doc["type"], "FeatureCollection");
  EXPECT_FALSE(doc.contains("crs"));  // WGS 84 is the only system RFC 7946 knows
  const nlohmann::json& f = doc["features"];
  ASSERT_EQ(f.size(), 3u);
  EXPECT_EQ(f[0]["type"], "Feature");
  EXPECT_EQ(f[0]["geometry"]["type"], "Point");
  EXPECT_EQ(f[0]["geometry"]["coordinates"], nlohmann::json::parse("[139.7454, 35.6586]"));
  EXPECT_EQ(f[1]["geometry"]["coordinates"], nlohmann::json::parse("[-58.3816, -34.6037]"));

  const nlohmann::json& p = f[0]["properties"];
  EXPECT_EQ(p["line"], 1);
  EXPECT_EQ(p["name"], "north_east");
  EXPECT_EQ(p["stripes"], 7);
  EXPECT_EQ(p["wear_percent"], 12.3);
  EXPECT_EQ(p["status"], "ok");
  EXPECT_EQ(p["taken"], "2024-05-01T09:12:30Z");
  EXPECT_EQ(p["check"], false);
  for (const FlagInfo& info : kFlagInfo) EXPECT_TRUE(p[info.column].is_null()) << info.column;
  EXPECT_FALSE(p.contains("wear_change"));
  EXPECT_EQ(p["verified_stripes"], 6);
  EXPECT_EQ(p["verified_wear_percent"], 12.3);
  EXPECT_EQ(p["verified_by"], "printed+whole_photo");

  const nlohmann::json& e = f[1]["properties"];
  EXPECT_TRUE(e["stripes"].is_null());
  EXPECT_TRUE(e["wear_percent"].is_null());
  EXPECT_TRUE(e["taken"].is_null());
  EXPECT_EQ(e["status"], "error");
  EXPECT_EQ(e["check"], true);
  EXPECT_EQ(e["flag_error"], "ERROR line");
  EXPECT_TRUE(e["verified_stripes"].is_null());
  EXPECT_TRUE(e["verified_wear_percent"].is_null());
  EXPECT_TRUE(e["verified_by"].is_null());

  const nlohmann::json& q = f[2]["properties"];
  EXPECT_EQ(q["name"], "bad \xEF\xBF\xBD name");  // bytes that are not UTF-8 are replaced
  EXPECT_EQ(q["wear_percent"], 0);
  EXPECT_EQ(q["flag_count_high"], "31 stripes printed: above 20");
  EXPECT_EQ(q["flag_window_edge"], "not available: no corner file");
  // Every property in the CSV's order: the verified result last.
  std::vector<std::string> keys;
  const nlohmann::ordered_json ordered =
      nlohmann::ordered_json::parse(build_geojson(sample_rows()));
  for (const auto& item : ordered["features"][2]["properties"].items()) keys.push_back(item.key());
  ASSERT_GE(keys.size(), 5u);
  EXPECT_EQ(std::vector<std::string>(keys.end() - 5, keys.end()),
            (std::vector<std::string>{"flag_disagree", "flag_window_misses", "verified_stripes",
                                      "verified_wear_percent", "verified_by"}));

  EXPECT_EQ(nlohmann::json::parse(build_geojson({}))["features"].size(), 0u);
}

TEST(MapSvg, OnePointPerPositionedRowLinkedToItsRow) {
  const std::vector<ReportRow> rows = sample_rows();
  const std::string svg = build_map_svg(rows);
  EXPECT_EQ(count_of(svg, "<circle class=\"pt"), 3u);
  EXPECT_NE(svg.find("<a href=\"#row-1\"><circle class=\"pt\" data-row=\"1\""), std::string::npos);
  EXPECT_NE(svg.find("<a href=\"#row-4\"><circle class=\"pt chk\" data-row=\"4\""),
            std::string::npos);
  EXPECT_EQ(svg.find("data-row=\"3\""), std::string::npos);  // no position
  EXPECT_NE(svg.find("class=\"scale\""), std::string::npos);
  EXPECT_NE(svg.find("class=\"north\""), std::string::npos);
  EXPECT_NE(svg.find("bad \xEF\xBF\xBD name"), std::string::npos);
  EXPECT_EQ(build_map_svg(rows_of("a => 横断歩道本数:  4本　摩耗率:  50.0%\n")), "");
}

TEST(MapSvg, ProjectsToScaleWithNorthUp) {
  // Three points: one 400 m east of another, one 300 m north of it.
  std::vector<ReportRow> rows = rows_of(
      "o => 横断歩道本数:  4本　摩耗率:   5.0%\n"
      "e => 横断歩道本数:  4本　摩耗率:  15.0%\n"
      "n => 横断歩道本数:  4本　摩耗率:  55.0%\n");
  const double per_degree = 6371008.8 * 3.14159265358979323846 / 180.0;
  const double lat = 45.0, east = per_degree * std::cos(lat * 3.14159265358979323846 / 180.0);
  rows[0].position = PhotoPosition{lat, 7.0, ""};
  rows[1].position = PhotoPosition{lat, 7.0 + 400.0 / east, ""};
  rows[2].position = PhotoPosition{lat + 300.0 / per_degree, 7.0, ""};
  const std::string svg = build_map_svg(rows);
  const auto coordinate = [&](const std::string& row, const char* attr) {
    const std::size_t at = svg.find("data-row=\"" + row + "\"");
    const std::size_t v = svg.find(std::string(attr) + "=\"", at) + std::string(attr).size() + 2;
    return std::stod(svg.substr(v));
  };
  const double dx = coordinate("2", "cx") - coordinate("1", "cx");
  const double dy = coordinate("1", "cy") - coordinate("3", "cy");  // north is up
  EXPECT_NEAR(coordinate("2", "cy"), coordinate("1", "cy"), 0.1);
  EXPECT_NEAR(coordinate("3", "cx"), coordinate("1", "cx"), 0.1);
  EXPECT_NEAR(dx / dy, 400.0 / 300.0, 0.01);
  EXPECT_NE(svg.find("fill=\"" + std::string(kWearBands[0].colour)), std::string::npos);
  EXPECT_NE(svg.find("fill=\"" + std::string(kWearBands[5].colour)), std::string::npos);
  EXPECT_NE(svg.find(">100 m</text>"), std::string::npos) << svg;
}

TEST(MapSvg, ScaleBarIsARoundLength) {
  const std::vector<std::pair<double, double>> cases = {
      {0.3, 1}, {1, 1}, {1.9, 1}, {2, 2}, {4.99, 2}, {5, 5}, {99, 50}, {100, 100}, {7300, 5000}};
  for (const auto& [metres, want] : cases) {
    SCOPED_TRACE(metres);
    EXPECT_DOUBLE_EQ(scale_bar_metres(metres), want);
  }
}

}  // namespace
}  // namespace cw::tools

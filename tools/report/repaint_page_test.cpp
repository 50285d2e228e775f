#include "tools/report/repaint_page.h"

#include <gdal_priv.h>
#include <gtest/gtest.h>
#include <ogrsf_frmts.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/support/test_files.h"
#include "tools/report/page.h"
#include "tools/report/repaint_files.h"
#include "tools/report/report_test_support.h"

namespace cw::tools {
namespace {

using report_test::count_of;
using report_test::rows_of;

// Four crossings on the list (one in a priority area, one without a position, one with an odd
// name), one soon and one to check first.
struct Survey {
  std::vector<ReportRow> rows;
  SurveyComparison comparison;
  RepaintPlan plan;
};

Survey survey() {
  Survey s;
  s.rows = rows_of(
      "IMG_1 => 横断歩道本数:  4本　摩耗率:  55.0%\n"
      "a, \"b\" \xFF => 横断歩道本数:  4本　摩耗率:  80.25%\n"
      "IMG_3 => 横断歩道本数:  4本　摩耗率:  45.0%\n"
      "IMG_4 => 横断歩道本数: 31本　摩耗率:  90.0%\n"
      "IMG_5 => 横断歩道本数:  4本　摩耗率:  51.0%\n"
      "IMG_6 => 横断歩道本数:  4本　摩耗率:  50.0%\n");
  const int classes[] = {3, 4, 2, 4, 3, 3};
  for (std::size_t i = 0; i < s.rows.size(); ++i) {
    s.rows[i].wear_class = classes[i];
    s.rows[i].position = PhotoPosition{35.1 + 0.001 * static_cast<double>(i), 139.5, ""};
  }
  s.rows[5].position.reset();
  s.rows[4].priority = PriorityMatch{"Elm school, \"north\"", 12.34};
  s.rows[0].thumbs[0] = {Thumbnail::State::kReady, 320, 240};
  s.rows[3].flags[static_cast<std::size_t>(Flag::kCountHigh)] = {FlagValue::State::kRaised,
                                                                 "31 stripes printed: above 20"};
  // Every crossing but the runaway count is verified; the list goes by the verified wear.
  const double verified_wear[] = {57.5, 80.3, 45.0, 0.0, 51.0, 50.0};
  for (std::size_t i = 0; i < s.rows.size(); ++i) {
    if (i != 3) report_test::mark_verified(s.rows[i], verified_wear[i]);
  }
  s.comparison.rows.resize(s.rows.size());
  s.comparison.earlier.resize(s.rows.size());
  for (std::size_t i = 0; i < s.rows.size(); ++i) {
    s.comparison.earlier[i].name = s.rows[i].record.name;
    s.comparison.earlier[i].status = "ok";
    s.comparison.rows[i].kind = RowChange::Kind::kByPosition;
    s.comparison.rows[i].earlier = i;
    s.comparison.rows[i].days = 182.625;
  }
  s.comparison.rows[0].wear_change = 5.0;
  s.comparison.rows[2].wear_change = 6.0;
  RepaintOptions options;
  options.priority_layer = "schools.gpkg";
  options.priority_distance_m = 50.0;
  s.plan = plan_repaint(s.rows, &s.comparison, options);
  return s;
}

TEST(RepaintFiles, TheCsvHoldsTheListInRankOrderByteForByte) {
  const Survey s = survey();
  EXPECT_EQ(build_repaint_csv(s.rows, s.plan),
            "rank,name,latitude,longitude,wear_percent,wear_class,priority_area,"
            "priority_distance_m,wear_change_per_year,printed_wear_percent\r\n"
            "1,IMG_5,35.104,139.5,51,3,\"Elm school, \"\"north\"\"\",12.3,,51.0\r\n"
            "2,\"a, \"\"b\"\" \xEF\xBF\xBD\",35.101,139.5,80.3,4,,,,80.25\r\n"
            "3,IMG_1,35.1,139.5,57.5,3,,,10,55.0\r\n"
            "4,IMG_6,,,50,3,,,,50.0\r\n");
  RepaintPlan empty = s.plan;
  empty.list.clear();
  EXPECT_EQ(build_repaint_csv(s.rows, empty),
            "rank,name,latitude,longitude,wear_percent,wear_class,priority_area,"
            "priority_distance_m,wear_change_per_year,printed_wear_percent\r\n");
}

TEST(RepaintFiles, TheGeojsonLayerHoldsEveryCrossingOfTheListAndOpensInGdal) {
  const Survey s = survey();
  const std::string text = build_repaint_geojson(s.rows, s.plan);
  const nlohmann::json doc = nlohmann::json::parse(text);
  ASSERT_EQ(doc["features"].size(), 4u);
  const nlohmann::json& first = doc["features"][0];
  EXPECT_EQ(first["geometry"]["coordinates"], nlohmann::json::parse("[139.5, 35.104]"));
  EXPECT_EQ(first["properties"]["rank"], 1);
  EXPECT_EQ(first["properties"]["priority_area"], "Elm school, \"north\"");
  EXPECT_EQ(first["properties"]["priority_distance_m"], 12.3);
  EXPECT_EQ(first["properties"]["line"], 5);
  EXPECT_EQ(doc["features"][2]["properties"]["wear_change_per_year"], 10.0);
  EXPECT_EQ(doc["features"][2]["properties"]["wear_percent"], 57.5);
  EXPECT_EQ(doc["features"][2]["properties"]["printed_wear_percent"], 55.0);
  EXPECT_TRUE(doc["features"][3]["geometry"].is_null());
  EXPECT_TRUE(doc["features"][3]["properties"]["priority_area"].is_null());

  test_support::TempFolder folder("cw_repaint_");
  const std::string path = (folder.path() / "repaint.geojson").string();
  test_support::write_file(path, text);
  GDALAllRegister();
  GDALDatasetUniquePtr ds(GDALDataset::Open(path.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY,
                                            nullptr, nullptr, nullptr));
  ASSERT_TRUE(ds);
  OGRLayer* layer = ds->GetLayer(0);
  ASSERT_NE(layer, nullptr);
  EXPECT_EQ(layer->GetFeatureCount(), 4);
  EXPECT_EQ(wkbFlatten(layer->GetGeomType()), wkbPoint);
  EXPECT_GE(layer->GetLayerDefn()->GetFieldIndex("wear_class"), 0);
}

TEST(RepaintPage, TheSectionsListTheCrossingsInRankOrderAndTheDoubtfulOnesWithReasons) {
  const Survey s = survey();
  const std::string page = build_page(s.rows, read_settings(std::nullopt), &s.comparison, &s.plan);
  EXPECT_NE(page.find("<h2>Repaint list (4)</h2>"), std::string::npos);
  EXPECT_EQ(count_of(page, "<tr data-repaint=\""), 4u);
  std::size_t at = 0;
  for (const char* rank_and_line : {"1\" data-line=\"5\"", "2\" data-line=\"2\"",
                                    "3\" data-line=\"1\"", "4\" data-line=\"6\""}) {
    SCOPED_TRACE(rank_and_line);
    const std::size_t next = page.find("<tr data-repaint=\"" + std::string(rank_and_line), at);
    ASSERT_NE(next, std::string::npos);
    at = next;
  }
  EXPECT_NE(page.find("<span class=\"an\">Elm school, &quot;north&quot;</span>"),
            std::string::npos);
  EXPECT_NE(page.find("unknown: no position"), std::string::npos);
  EXPECT_NE(page.find("<tr data-soon=\"3\">"), std::string::npos);
  EXPECT_NE(page.find("<td class=\"then\">51%</td>"), std::string::npos);
  EXPECT_NE(page.find("<tr data-check-first=\"4\">"), std::string::npos);
  EXPECT_NE(page.find("<td class=\"why\">31 stripes printed: above 20</td>"), std::string::npos);
  // The list shows the verified wear and the printed one beside it.
  EXPECT_NE(page.find("<td class=\"wear\">57.5%</td><td class=\"cls\">3</td><td "
                      "class=\"printed\">55.0%</td>"),
            std::string::npos);
  EXPECT_NE(page.find("1 under 25%, 2 25 to under 50%, 3 50 to under 75%, 4 75% and above"),
            std::string::npos);
  // The class stands in the row of every measured result; the list's rows are no results lines.
  EXPECT_EQ(count_of(page, "<div class=\"cls\">class "), 6u);
  EXPECT_EQ(count_of(page, "<tr data-row=\""), 6u);
  EXPECT_NE(page.find("priority area: Elm school, &quot;north&quot; (12.3 m)"), std::string::npos);

  const RepaintPlan uncompared = plan_repaint(s.rows, nullptr, RepaintOptions{});
  const std::string alone = build_page(s.rows, read_settings(std::nullopt), nullptr, &uncompared);
  EXPECT_NE(alone.find("Needs an earlier survey (--compare)."), std::string::npos);
  EXPECT_EQ(count_of(alone, "<tr data-soon="), 0u);
}

TEST(RepaintPage, ThePrintablePageHasOneWholeRowPerCrossingAndNoControls) {
  const Survey s = survey();
  const std::string page = build_repaint_page(s.rows, s.plan);
  EXPECT_EQ(count_of(page, "<tr data-repaint=\""), 4u);
  EXPECT_LT(page.find("<tr data-repaint=\"1\"><td class=\"rank\">1</td>"),
            page.find("<tr data-repaint=\"2\"><td class=\"rank\">2</td>"));
  EXPECT_NE(page.find("table.list tr { break-inside: avoid; page-break-inside: avoid; }"),
            std::string::npos);
  EXPECT_NE(page.find("table.list thead { display: table-header-group; }"), std::string::npos);
  EXPECT_NE(page.find("<img src=\"thumbs/img_detected%28after%29/IMG_1.jpg\" width=\"320\" "
                      "height=\"240\""),
            std::string::npos);
  EXPECT_EQ(count_of(page, "<img "), 1u);
  EXPECT_EQ(count_of(page, "no photo"), 3u);
  for (const char* control : {"<script", "<button", "<input", "<select", "<form", "lazy"}) {
    SCOPED_TRACE(control);
    EXPECT_EQ(page.find(control), std::string::npos);
  }
  EXPECT_NE(page.find("a, &quot;b&quot; \xEF\xBF\xBD"), std::string::npos);

  RepaintPlan empty = s.plan;
  empty.list.clear();
  EXPECT_NE(build_repaint_page(s.rows, empty).find("No crossing is on the list."),
            std::string::npos);
}

}  // namespace
}  // namespace cw::tools

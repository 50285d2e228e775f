#include "tools/report/survey_comparison.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/report/csv_table.h"
#include "tools/report/report_test_support.h"

namespace cw::tools {
namespace {

using report_test::rows_of;

TEST(DaysBetween, CountsDaysOnOneClockOnly) {
  EXPECT_DOUBLE_EQ(*days_between("2024-02-28T12:00:00Z", "2024-03-01T12:00:00Z"), 2.0);
  EXPECT_DOUBLE_EQ(*days_between("2023-12-31T18:00:00", "2024-01-01T06:00:00"), 0.5);
  EXPECT_DOUBLE_EQ(*days_between("2024-05-01T00:00:00.500Z", "2024-05-01T00:00:00Z"),
                   -0.5 / 86400.0);
  EXPECT_FALSE(days_between("2024-05-01T00:00:00Z", "2024-05-02T00:00:00").has_value());
  for (const char* bad : {"", "2024-05-01", "2024-13-01T00:00:00Z", "2024-05-01 10:00:00",
                          "2024-05-01T10:00:00+09:00"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(days_between(bad, "2024-05-01T10:00:00Z").has_value());
  }
}

EarlierCrossing earlier(const std::string& name, const char* wear, std::optional<LatLon> at,
                        const std::string& taken) {
  EarlierCrossing e;
  e.name = name;
  e.status = wear ? "ok" : "error";
  if (wear) {
    e.wear_text = wear;
    e.wear = parse_decimal(wear);
  }
  e.position = at;
  e.taken = taken;
  return e;
}

TEST(CompareSurveys, GivesTheChangeOfEveryPairAndListsTheRest) {
  std::vector<ReportRow> rows = rows_of(
      "a => 横断歩道本数:  7本　摩耗率:  30.25%\n"
      "b => 横断歩道本数:  5本　摩耗率:  10.0%\n"
      "c => 横断歩道本数:ERROR本　摩耗率:ERROR \n"
      "???\n"
      "d => 横断歩道本数:  4本　摩耗率:  50.0%\n");
  rows[0].position = PhotoPosition{35.0, 139.0, "2024-08-01T10:00:00Z"};
  rows[1].position = PhotoPosition{35.001, 139.0, "2024-08-01T10:05:00Z"};
  const std::vector<EarlierCrossing> before = {
      earlier("old_a", "20.1", LatLon{35.00003, 139.0}, "2024-05-03T10:00:00Z"),
      earlier("b", "12.5", std::nullopt, ""),  // today's table: name only
      earlier("c", "40.0", std::nullopt, ""),
      earlier("gone", "5.0", LatLon{36.0, 139.0}, ""),
  };
  const SurveyComparison c = compare_surveys(rows, before, "old.csv", 15.0);
  ASSERT_EQ(c.rows.size(), 5u);
  EXPECT_EQ(c.rows[0].kind, RowChange::Kind::kByPosition);
  EXPECT_EQ(c.rows[0].earlier, 0u);
  EXPECT_NEAR(c.rows[0].distance_m, 3.34, 0.01);
  EXPECT_DOUBLE_EQ(*c.rows[0].wear_change, 10.15);
  EXPECT_DOUBLE_EQ(*c.rows[0].days, 90.0);
  EXPECT_EQ(c.rows[1].kind, RowChange::Kind::kByName);
  EXPECT_DOUBLE_EQ(*c.rows[1].wear_change, -2.5);
  EXPECT_FALSE(c.rows[1].days.has_value());
  EXPECT_EQ(c.rows[2].kind, RowChange::Kind::kByName);  // an ERROR line pairs, without a change
  EXPECT_FALSE(c.rows[2].wear_change.has_value());
  EXPECT_EQ(c.rows[3].kind, RowChange::Kind::kNotCompared);
  EXPECT_EQ(c.rows[4].kind, RowChange::Kind::kUnpaired);
  EXPECT_EQ(c.unpaired_earlier, (std::vector<std::size_t>{3}));
  EXPECT_EQ(pairs_by_increase(c), (std::vector<std::size_t>{0, 1, 2}));

  const std::string csv = build_csv(rows, &c);
  // The comparison's columns stand before wear_class; the second opinion's come after it.
  EXPECT_NE(csv.find(",earlier_name,earlier_wear_percent,wear_change,days_between,paired_by,"
                     "distance_m,wear_class,second_count,second_confidence,second_wear_percent,"
                     "flag_disagree,flag_window_misses,verified_stripes,verified_wear_percent,"
                     "verified_by\r\n"),
            std::string::npos);
  EXPECT_NE(csv.find(",old_a,20.1,10.15,90,position,3.3,,,,,,,,,\r\n"), std::string::npos) << csv;
  EXPECT_NE(csv.find(",b,12.5,-2.5,,name,,,,,,,,,,\r\n"), std::string::npos) << csv;
  EXPECT_NE(csv.find("c,,,error,"), std::string::npos);
  EXPECT_NE(csv.find(",c,40.0,,,name,,,,,,,,,,\r\n"), std::string::npos) << csv;
  EXPECT_NE(csv.find("???,,,unreadable,,,,,,,,,,,,,,,,,,,,,,,,,,,,\r\n"), std::string::npos) << csv;
  EXPECT_NE(csv.find(",,,,,none,,,,,,,,,,\r\n"), std::string::npos) << csv;
}

}  // namespace
}  // namespace cw::tools

#include "tools/report/repaint_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/report/report_test_support.h"

namespace cw::tools {
namespace {

using report_test::rows_of;

FlagValue raised(const char* why) { return {FlagValue::State::kRaised, why}; }

std::vector<std::string> names_of(const std::vector<ReportRow>& rows,
                                  const std::vector<RepaintEntry>& part) {
  std::vector<std::string> names;
  for (const RepaintEntry& e : part) names.push_back(rows[e.row].record.name);
  return names;
}

TEST(RepaintList, TrustedResultsAtOrAboveTheThresholdPriorityAreasFirstThenByWear) {
  std::vector<ReportRow> rows = rows_of(
      "at => 横断歩道本数:  4本　摩耗率:  50.0%\n"
      "below => 横断歩道本数:  4本　摩耗率: 49.99%\n"
      "flagged => 横断歩道本数:  4本　摩耗率:  80.0%\n"
      "unjudged => 横断歩道本数:  4本　摩耗率:  60.0%\n"
      "err => 横断歩道本数:ERROR本　摩耗率:ERROR \n"
      "garbage\n"
      "school => 横断歩道本数:  4本　摩耗率:  50.5%\n"
      "first70 => 横断歩道本数:  4本　摩耗率:  70.0%\n"
      "second70 => 横断歩道本数:  4本　摩耗率:  70.0%\n"
      "full => 横断歩道本数:  4本　摩耗率: 100.0%\n");
  rows[2].flags[static_cast<std::size_t>(Flag::kWearApart)] = raised("far from the median");
  // A flag that cannot be judged marks nothing.
  rows[3].flags[static_cast<std::size_t>(Flag::kWindowEdge)] = {FlagValue::State::kNotAvailable,
                                                                "no corner file"};
  rows[4].flags[static_cast<std::size_t>(Flag::kErrorLine)] = raised("ERROR line");
  rows[6].priority = PriorityMatch{"Elm school", 12.0};
  const RepaintPlan plan = plan_repaint(rows, nullptr, RepaintOptions{});

  EXPECT_EQ(names_of(rows, plan.list),
            (std::vector<std::string>{"school", "full", "first70", "second70", "unjudged", "at"}));
  EXPECT_EQ(names_of(rows, plan.check_first), (std::vector<std::string>{"flagged"}));
  EXPECT_TRUE(plan.soon.empty());
  EXPECT_FALSE(plan.compared);

  RepaintOptions lower;
  lower.threshold_percent = 49.99;
  EXPECT_EQ(plan_repaint(rows, nullptr, lower).list.size(), 7u);
}

// Whatever flag marks a result, and whichever flags there are, it stays off the list.
TEST(RepaintList, NoFlaggedResultIsEverOnTheList) {
  for (const FlagInfo& info : kFlagInfo) {
    SCOPED_TRACE(info.column);
    std::vector<ReportRow> rows = rows_of(
        "worn => 横断歩道本数:  4本　摩耗率:  90.0%\n"
        "worse => 横断歩道本数:  4本　摩耗率:  95.0%\n");
    rows[1].flags[static_cast<std::size_t>(info.flag)] = raised("doubtful");
    rows[1].priority = PriorityMatch{"Elm school", 0.0};
    EXPECT_FALSE(trusted_for_work_order(rows[1]));
    const RepaintPlan plan = plan_repaint(rows, nullptr, RepaintOptions{});
    EXPECT_EQ(names_of(rows, plan.list), (std::vector<std::string>{"worn"}));
    EXPECT_EQ(names_of(rows, plan.check_first), (std::vector<std::string>{"worse"}));
  }
}

RowChange change(std::optional<double> points, std::optional<double> days) {
  RowChange c;
  c.kind = RowChange::Kind::kByPosition;
  c.wear_change = points;
  c.days = days;
  return c;
}

TEST(RepaintList, SoonMeansReachingTheThresholdWithinTheTimeBetweenTheSurveys) {
  struct Case {
    const char* what;
    double wear;
    std::optional<double> points, days;
    bool soon;
  };
  const std::vector<Case> cases = {
      // 40.05 + (40.05 - 30.1) is 49.99999999999999 in doubles, 50 in the printed figures.
      {"exactly reaching it", 40.05, 40.05 - 30.1, 365.0, true},
      {"a hundredth short", 45.0, 4.99, 365.0, false},
      {"from a hundredth below", 49.99, 0.01, 30.0, true},
      {"far past it", 20.0, 40.0, 700.0, true},
      {"time unknown", 45.0, 10.0, std::nullopt, true},
      {"both photos on one day", 45.0, 10.0, 0.0, false},
      {"the earlier table is the later one", 45.0, 10.0, -90.0, false},
      {"wear going down", 45.0, -5.0, 90.0, false},
      {"no change", 45.0, 0.0, 90.0, false},
      {"no earlier wear", 45.0, std::nullopt, 90.0, false},
      {"already at it", 50.0, 3.0, 90.0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(reaches_threshold_soon(c.wear, change(c.points, c.days), 50.0), c.soon);
  }
}

TEST(RepaintList, SoonHoldsTrustedResultsWithTheirProjectionAndTheListItsRate) {
  std::vector<ReportRow> rows = rows_of(
      "rising => 横断歩道本数:  4本　摩耗率:  45.1%\n"
      "doubtful => 横断歩道本数:  4本　摩耗率:  45.0%\n"
      "slow => 横断歩道本数:  4本　摩耗率:  30.0%\n"
      "worn => 横断歩道本数:  4本　摩耗率:  60.0%\n");
  rows[1].flags[static_cast<std::size_t>(Flag::kZeroWear)] = raised("doubtful");
  SurveyComparison c;
  c.rows = {change(4.9, 182.625), change(20.0, 182.625), change(2.0, 182.625),
            change(10.0, std::nullopt)};
  const RepaintPlan plan = plan_repaint(rows, &c, RepaintOptions{});
  EXPECT_TRUE(plan.compared);
  EXPECT_EQ(names_of(rows, plan.soon), (std::vector<std::string>{"rising"}));
  ASSERT_EQ(plan.soon.size(), 1u);
  EXPECT_EQ(*plan.soon[0].projected_wear, 50.0);
  EXPECT_DOUBLE_EQ(*plan.soon[0].change_per_year, 9.8);
  ASSERT_EQ(plan.list.size(), 1u);
  EXPECT_FALSE(plan.list[0].change_per_year.has_value());  // no time between the photos

  EXPECT_DOUBLE_EQ(*change_per_year(change(10.0, kDaysPerYear / 2.0)), 20.0);
  EXPECT_FALSE(change_per_year(change(10.0, 0.0)).has_value());
  EXPECT_FALSE(change_per_year(change(std::nullopt, 90.0)).has_value());
}

}  // namespace
}  // namespace cw::tools

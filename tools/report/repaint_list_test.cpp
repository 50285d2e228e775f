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

using report_test::mark_verified;

TEST(RepaintList, VerifiedResultsAtOrAboveTheThresholdPriorityAreasFirstThenByVerifiedWear) {
  std::vector<ReportRow> rows = rows_of(
      "at => 横断歩道本数:  4本　摩耗率:  20.0%\n"
      "below => 横断歩道本数:  4本　摩耗率:  80.0%\n"
      "unverified => 横断歩道本数:  4本　摩耗率:  80.0%\n"
      "flagged => 横断歩道本数:  4本　摩耗率:  10.0%\n"
      "no_wear => 横断歩道本数:  4本　摩耗率:  70.0%\n"
      "second_high => 横断歩道本数:  4本　摩耗率:  10.0%\n"
      "err => 横断歩道本数:ERROR本　摩耗率:ERROR \n"
      "err_alone => 横断歩道本数:ERROR本　摩耗率:ERROR \n"
      "garbage\n"
      "school => 横断歩道本数:  4本　摩耗率:  10.0%\n"
      "first70 => 横断歩道本数:  4本　摩耗率:  10.0%\n"
      "second70 => 横断歩道本数:  4本　摩耗率:  99.0%\n"
      "full => 横断歩道本数:  4本　摩耗率:   0.0%\n");
  mark_verified(rows[0], 50.0);
  mark_verified(rows[1], 49.9);  // the printed 80 is not what the list goes by
  // A flag marks a verified result without keeping it off the list.
  rows[3].flags[static_cast<std::size_t>(Flag::kWearApart)] = raised("far from the median");
  mark_verified(rows[3], 60.0);
  mark_verified(rows[4]);  // a verified count without a verified wear: checked before ordering
  PhotoEvidence second;
  second.second_opinion = true;
  second.second_wear = 0.55;
  rows[5].evidence = second;     // not verified, at the threshold by the second estimate
  mark_verified(rows[6], 75.0);  // an ERROR line verified by the second opinion and whole photo
  rows[6].flags[static_cast<std::size_t>(Flag::kErrorLine)] = raised("ERROR line");
  mark_verified(rows[9], 50.5);
  rows[9].priority = PriorityMatch{"Elm school", 12.0};
  mark_verified(rows[10], 70.0);
  mark_verified(rows[11], 70.0);
  mark_verified(rows[12], 100.0);
  const RepaintPlan plan = plan_repaint(rows, nullptr, RepaintOptions{});

  EXPECT_EQ(names_of(rows, plan.list), (std::vector<std::string>{"school", "full", "err", "first70",
                                                                 "second70", "flagged", "at"}));
  // The list shows, and classes, the verified wear.
  ASSERT_EQ(plan.list.size(), 7u);
  EXPECT_EQ(plan.list[2].wear_text, "75");
  EXPECT_EQ(plan.list[2].wear_class, 4);
  EXPECT_EQ(plan.list[6].wear_text, "50");
  EXPECT_EQ(plan.list[6].wear_class, 3);
  // At the threshold by any estimate without a verified wear, highest estimate first.
  EXPECT_EQ(names_of(rows, plan.check_first),
            (std::vector<std::string>{"unverified", "no_wear", "second_high"}));
  EXPECT_EQ(plan.check_first[2].wear_text, "55");
  EXPECT_TRUE(plan.soon.empty());
  EXPECT_FALSE(plan.compared);

  RepaintOptions lower;
  lower.threshold_percent = 49.9;
  EXPECT_EQ(plan_repaint(rows, nullptr, lower).list.size(), 8u);
}

// Whatever flag marks a result, a verified one is trusted and an unverified one never is.
TEST(RepaintList, OnlyVerifiedResultsAreOnTheListWhateverTheirFlags) {
  for (const FlagInfo& info : kFlagInfo) {
    SCOPED_TRACE(info.column);
    std::vector<ReportRow> rows = rows_of(
        "worn => 横断歩道本数:  4本　摩耗率:  90.0%\n"
        "flagged => 横断歩道本数:  4本　摩耗率:  95.0%\n"
        "unconfirmed => 横断歩道本数:  4本　摩耗率:  99.0%\n");
    mark_verified(rows[0], 90.0);
    mark_verified(rows[1], 95.0);
    rows[1].flags[static_cast<std::size_t>(info.flag)] = raised("doubtful");
    rows[2].priority = PriorityMatch{"Elm school", 0.0};
    EXPECT_TRUE(trusted_for_work_order(rows[1]));
    EXPECT_FALSE(trusted_for_work_order(rows[2]));
    const RepaintPlan plan = plan_repaint(rows, nullptr, RepaintOptions{});
    EXPECT_EQ(names_of(rows, plan.list), (std::vector<std::string>{"flagged", "worn"}));
    EXPECT_EQ(names_of(rows, plan.check_first), (std::vector<std::string>{"unconfirmed"}));
  }
}

// check is "yes" exactly where there is no verified result, with the flags' reasons or, for an
// unflagged result, the reason that nothing confirms it.
TEST(CheckByEye, ExactlyTheResultsWithoutAVerifiedResult) {
  std::vector<ReportRow> rows = rows_of(
      "flagged => 横断歩道本数:  4本　摩耗率:  90.0%\n"
      "plain => 横断歩道本数:  4本　摩耗率:  10.0%\n"
      "sure => 横断歩道本数:  4本　摩耗率:  10.0%\n"
      "sure_flagged => 横断歩道本数:  4本　摩耗率:  10.0%\n"
      "err => 横断歩道本数:ERROR本　摩耗率:ERROR \n"
      "garbage\n");
  rows[0].flags[static_cast<std::size_t>(Flag::kCountHigh)] = raised("runaway");
  rows[0].flags[static_cast<std::size_t>(Flag::kWindowMisses)] = raised("misses bars");
  rows[1].flags[static_cast<std::size_t>(Flag::kWindowEdge)] = {FlagValue::State::kNotAvailable,
                                                                "no corner file"};
  mark_verified(rows[2]);
  mark_verified(rows[3]);
  rows[3].flags[static_cast<std::size_t>(Flag::kDisagree)] = raised("disagrees");
  rows[4].flags[static_cast<std::size_t>(Flag::kErrorLine)] = raised("ERROR line");
  const std::vector<bool> check = {true, true, false, false, true, false};
  const std::vector<std::string> why = {
      "runaway; misses bars", "no independent count confirms it", "", "", "ERROR line", ""};
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i].record.name);
    EXPECT_EQ(check_by_eye(rows[i]), check[i]);
    EXPECT_EQ(check_reasons(rows[i]), why[i]);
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
  mark_verified(rows[0], 45.1);  // not "doubtful": no independent count confirms it
  mark_verified(rows[2], 30.0);
  mark_verified(rows[3], 60.0);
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

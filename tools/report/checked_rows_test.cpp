#include "tools/report/checked_rows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/report/csv_table.h"
#include "tools/report/repaint_files.h"
#include "tools/report/repaint_list.h"
#include "tools/report/report_test_support.h"

namespace cw::tools {
namespace {

using report_test::mark_verified;
using report_test::rows_of;

std::vector<std::string> names_of(const std::vector<ReportRow>& rows,
                                  const std::vector<RepaintEntry>& part) {
  std::vector<std::string> names;
  for (const RepaintEntry& e : part) names.push_back(rows[e.row].record.name);
  return names;
}

Check check(const char* name, Verdict v, std::optional<int> stripes = std::nullopt,
            std::optional<int> cls = std::nullopt) {
  return Check{name, v, stripes, cls, "", "2027-01-04T09:30:00Z"};
}

// The checks decide both ways in trusted_for_work_order; "cannot tell" leaves the measurements
// to decide. Checked crossings come first in their priority group, in results-file order.
TEST(CheckedRows, ChecksPutCrossingsOnTheListOrTakeThemOff) {
  std::vector<ReportRow> rows = rows_of(
      "low => 横断歩道本数:  4本　摩耗率:  10.0%\n"
      "err => 横断歩道本数:ERROR本　摩耗率:ERROR \n"
      "worn => 横断歩道本数:  4本　摩耗率:  90.0%\n"
      "doubt => 横断歩道本数:  4本　摩耗率:  80.0%\n"
      "cleared => 横断歩道本数:  4本　摩耗率:  85.0%\n"
      "unsure => 横断歩道本数:  4本　摩耗率:  70.0%\n"
      "school => 横断歩道本数:  4本　摩耗率:  60.0%\n"
      "school_low => 横断歩道本数:  4本　摩耗率:  5.0%\n"
      "garbage\n");
  const FlagValue flag{FlagValue::State::kRaised, "doubtful"};
  for (const std::size_t i : {1u, 3u, 4u, 5u}) {
    rows[i].flags[static_cast<std::size_t>(Flag::kWearApart)] = flag;
  }
  rows[6].priority = PriorityMatch{"Elm school", 1.0};
  rows[7].priority = PriorityMatch{"Elm school", 1.0};
  mark_verified(rows[6], 60.0);  // without a check its verified result puts it on the list
  mark_verified(rows[4], 85.0);  // "sound" outweighs a verified result
  attach_checks(rows, {check("low", Verdict::kRepaint, 6), check("err", Verdict::kRepaint, 5, 4),
                       check("cleared", Verdict::kSound), check("unsure", Verdict::kCannotTell),
                       check("school_low", Verdict::kRepaint), check("garbage", Verdict::kRepaint),
                       check("worn", Verdict::kNoCrossing)});
  EXPECT_FALSE(rows[8].checked);  // an unreadable line has no photo to check
  EXPECT_TRUE(trusted_for_work_order(rows[1]));
  EXPECT_FALSE(trusted_for_work_order(rows[2]));
  EXPECT_FALSE(trusted_for_work_order(rows[4]));
  EXPECT_FALSE(trusted_for_work_order(rows[5]));
  EXPECT_TRUE(trusted_for_work_order(rows[6]));

  const RepaintPlan plan = plan_repaint(rows, nullptr, RepaintOptions{});
  EXPECT_EQ(names_of(rows, plan.list),
            (std::vector<std::string>{"school_low", "school", "low", "err"}));
  EXPECT_EQ(names_of(rows, plan.check_first), (std::vector<std::string>{"doubt", "unsure"}));

  const std::string csv = build_repaint_csv(rows, plan);
  EXPECT_NE(csv.find("4,err,,,,4,,,,,yes\r\n"), std::string::npos) << csv;
}

TEST(CheckedRows, TheTableEndsWithTheInspectorsFigures) {
  std::vector<ReportRow> rows = rows_of(
      "a => 横断歩道本数:  4本　摩耗率:  10.0%\n"
      "b => 横断歩道本数:  4本　摩耗率:  10.0%\n");
  attach_checks(rows, {check("a", Verdict::kNoCrossing, 0, 2)});
  const std::string csv = build_csv(rows);
  const std::string header = csv.substr(0, csv.find("\r\n"));
  const std::string tail = "verified_by,checked_verdict,checked_stripes,checked_wear_class";
  ASSERT_GE(header.size(), tail.size());
  EXPECT_EQ(header.substr(header.size() - tail.size()), tail);
  EXPECT_NE(csv.find(",no crossing,0,2\r\nb,"), std::string::npos) << csv;
  EXPECT_EQ(csv.substr(csv.size() - 5), ",,,\r\n");
  EXPECT_NE(checked_html(rows[0]).find("no crossing"), std::string::npos);
}

}  // namespace
}  // namespace cw::tools

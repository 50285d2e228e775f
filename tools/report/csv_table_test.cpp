#include "tools/report/csv_table.h"
#include "tools/report/report_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace cw::tools {
namespace {

using report_test::rows_of;

TEST(BuildCsv, OneRowPerResultsLineWithTheNumbersAsPrinted) {
  std::vector<ReportRow> rows = rows_of(
      "P1 => 横断歩道本数:  7本　摩耗率:  12.3%\n"
      "zero => 横断歩道本数: 12本　摩耗率:     0%\n"
      "bad => 横断歩道本数:ERROR本　摩耗率:ERROR \n"
      "a,\"b\" => 横断歩道本数:1234本　摩耗率: 100.0%\n"
      "garbage, \"quoted\"\n"
      "dz => 横断歩道本数:  2本　摩耗率:   0.0%\n");
  ASSERT_EQ(rows.size(), 6u);
  rows[0].corner_state = ReportRow::CornerState::kReady;
  rows[0].corners = {100, 194, 700, 406};
  rows[2].corner_state = ReportRow::CornerState::kReady;
  rows[2].corners = {0, 5, 639, 479};
  rows[5].corner_state = ReportRow::CornerState::kUnreadable;

  EXPECT_EQ(build_csv(rows),
            "name,stripes,wear_percent,status,x_min,y_min,x_max,y_max\r\n"
            "P1,7,12.3,ok,100,194,700,406\r\n"
            "zero,12,0,ok,,,,\r\n"
            "bad,,,error,0,5,639,479\r\n"
            "\"a,\"\"b\"\"\",1234,100.0,ok,,,,\r\n"
            "\"garbage, \"\"quoted\"\"\",,,unreadable,,,,\r\n"
            "dz,2,0.0,ok,,,,\r\n");
  EXPECT_EQ(build_csv({}), "name,stripes,wear_percent,status,x_min,y_min,x_max,y_max\r\n");
}

}  // namespace
}  // namespace cw::tools

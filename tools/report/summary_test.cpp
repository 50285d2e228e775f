#include "tools/report/summary.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace cw::tools {
namespace {

TEST(DefaultOrder, WorstWearFirstThenErrorsThenUnreadable) {
  const std::vector<ResultRecord> records = parse_results_text(
      "a => 横断歩道本数:  4本　摩耗率:   5.0%\n"    // 0
      "b => 横断歩道本数:ERROR本　摩耗率:ERROR \n"   // 1
      "c => 横断歩道本数:  4本　摩耗率:  80.5%\n"    // 2
      "???\n"                                        // 3
      "e => 横断歩道本数:  4本　摩耗率:     0%\n"    // 4
      "f => 横断歩道本数:  4本　摩耗率:  80.5%\n"    // 5
      "g => 横断歩道本数:ERROR本　摩耗率:ERROR \n"   // 6
      "h => 横断歩道本数:  4本　摩耗率: 100.0%\n"    // 7
      "i => 横断歩道本数:  4本　摩耗率:   0.0%\n");  // 8
  const std::vector<std::size_t> want = {7, 2, 5, 0, 4, 8, 1, 6, 3};
  EXPECT_EQ(default_order(records), want);
}

TEST(Summary, CountsAndBinsTheWearRates) {
  const std::vector<std::pair<double, int>> bins = {{0.0, 0},   {9.99, 0}, {10.0, 1},  {45.5, 4},
                                                    {89.99, 8}, {90.0, 9}, {100.0, 9}, {250.0, 9}};
  for (const auto& [wear, bin] : bins) {
    SCOPED_TRACE(wear);
    EXPECT_EQ(wear_bin(wear), bin);
  }

  const Summary s =
      summarize(parse_results_text("a => 横断歩道本数:  4本　摩耗率:   5.0%\n"
                                   "b => 横断歩道本数:ERROR本　摩耗率:ERROR \n"
                                   "c => 横断歩道本数:  4本　摩耗率:  95.5%\n"
                                   "???\n"
                                   "e => 横断歩道本数:  4本　摩耗率:     0%\n"));
  EXPECT_EQ(s.photos, 5);
  EXPECT_EQ(s.measured, 3);
  EXPECT_EQ(s.errors, 1);
  EXPECT_EQ(s.unreadable, 1);
  const std::array<int, 10> want = {2, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  EXPECT_EQ(s.wear_histogram, want);
}

}  // namespace
}  // namespace cw::tools

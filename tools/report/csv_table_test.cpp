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
  rows[0].position = PhotoPosition{35.12345674, -139.5, "2024-05-01T09:12:30Z"};
  rows[1].flags[static_cast<std::size_t>(Flag::kZeroWear)] = {FlagValue::State::kRaised,
                                                              "printed 0, \"more\" white"};
  rows[2].flags[static_cast<std::size_t>(Flag::kErrorLine)] = {FlagValue::State::kRaised,
                                                               "ERROR line"};
  rows[2].flags[static_cast<std::size_t>(Flag::kWindowEdge)] = {FlagValue::State::kNotAvailable,
                                                                "photo height unknown"};
  rows[0].wear_class = 1;
  rows[3].wear_class = 4;
  // The second opinion: backing the printed 7, doubting the printed 12, without a count.
  PhotoEvidence backs;
  backs.second_opinion = true;
  backs.second_count = 6;
  backs.second_confidence = 25.0 / 27.0;
  backs.second_wear = 0.1234;
  rows[0].evidence = backs;
  PhotoEvidence doubts = backs;
  doubts.second_count = 9;
  doubts.second_confidence = 0.0;
  doubts.second_wear = 0.5;
  rows[1].evidence = doubts;
  rows[1].flags[static_cast<std::size_t>(Flag::kDisagree)] = {
      FlagValue::State::kRaised,
      "the independent count finds 9 painted stripes where the printed 12 means 11"};
  PhotoEvidence none;
  none.second_opinion = true;
  none.second_confidence = 0.0;
  rows[5].evidence = none;
  rows[3].flags[static_cast<std::size_t>(Flag::kDisagree)] = {FlagValue::State::kNotAvailable,
                                                              "no details file"};
  // The whole photo confirms the printed 7 and, on the flagged row, the second opinion's 9; a
  // verified row is not to be checked, flagged or not, and every other row is.
  rows[0].evidence->whole_photo = WholePhotoCount{6, 0, 6, {}, "", {}, std::nullopt};
  rows[1].evidence->whole_photo = WholePhotoCount{9, 1, 9, {}, "", {}, std::nullopt};
  for (ReportRow& row : rows) {
    row.verified = verify(row.record, row.evidence ? &*row.evidence : nullptr);
  }
  rows[2].flags[static_cast<std::size_t>(Flag::kWindowMisses)] = {
      FlagValue::State::kRaised, "the window holds 3 of the 6 bars found in the photo"};

  // The columns of the second opinion come last, after every column the table had before.
  const std::string header =
      "name,stripes,wear_percent,status,x_min,y_min,x_max,y_max,latitude,longitude,taken,check,"
      "flag_count_high,flag_error,flag_zero_wear,flag_window_edge,flag_wear_apart,wear_class,"
      "second_count,second_confidence,second_wear_percent,flag_disagree,flag_window_misses,"
      "verified_stripes,verified_wear_percent,verified_by,"
      "checked_verdict,checked_stripes,checked_wear_class\r\n";
  EXPECT_EQ(build_csv(rows),
            header +
                "P1,7,12.3,ok,100,194,700,406,35.1234567,-139.5,2024-05-01T09:12:30Z,no,,,,,,1,"
                "6,0.93,12.3,,,6,12.3,printed+second_opinion+whole_photo,,,\r\n"
                "zero,12,0,ok,,,,,,,,no,,,\"printed 0, \"\"more\"\" white\",,,,9,0,50,"
                "the independent count finds 9 painted stripes where the printed 12 means 11,,9,"
                "50,second_opinion+whole_photo,,,\r\n"
                "bad,,,error,0,5,639,479,,,,yes,,ERROR line,,not available: photo height "
                "unknown,,,,,,,the window holds 3 of the 6 bars found in the photo,,,,,,\r\n"
                "\"a,\"\"b\"\"\",1234,100.0,ok,,,,,,,,yes,,,,,,4,,,,not available: no details "
                "file,,,,,,,\r\n"
                "\"garbage, \"\"quoted\"\"\",,,unreadable,,,,,,,,,,,,,,,,,,,,,,,,,\r\n"
                "dz,2,0.0,ok,,,,,,,,yes,,,,,,,,0,,,,,,,,,\r\n");
  EXPECT_EQ(build_csv({}), header);
}

}  // namespace
}  // namespace cw::tools

#include "tools/report/results_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace cw::tools {
namespace {

struct LineCase {
  const char* line;
  RecordStatus status;
  const char* name;
  const char* stripes_text;
  const char* wear_text;
  double wear;
};

TEST(ParseResultsLine, ReadsTheLinesTheMainProgramWrites) {
  const std::vector<LineCase> cases = {
      {"P1 => 横断歩道本数:  7本　摩耗率:  12.3%", RecordStatus::kOk, "P1", "7", "12.3", 12.3},
      {"road_12 => 横断歩道本数: 12本　摩耗率: 100.0%", RecordStatus::kOk, "road_12", "12", "100.0",
       100.0},
      {"big => 横断歩道本数:1234本　摩耗率:   5.0%", RecordStatus::kOk, "big", "1234", "5.0", 5.0},
      // The integer 0 has no decimal point and is padded to six characters.
      {"zero => 横断歩道本数:  3本　摩耗率:     0%", RecordStatus::kOk, "zero", "3", "0", 0.0},
      {"dzero => 横断歩道本数:  3本　摩耗率:   0.0%", RecordStatus::kOk, "dzero", "3", "0.0", 0.0},
      // Names may hold the separator and even a whole label; only the rightmost ones count.
      {"a => b => 横断歩道本数:  4本　摩耗率:  0.38%", RecordStatus::kOk, "a => b", "4", "0.38",
       0.38},
      {"n => 横断歩道本数:  2本　摩耗率:   1.0% => 横断歩道本数:  9本　摩耗率: 33.33%",
       RecordStatus::kOk, "n => 横断歩道本数:  2本　摩耗率:   1.0%", "9", "33.33", 33.33},
      {"a,\"b\" c => 横断歩道本数:  2本　摩耗率:  50.5%", RecordStatus::kOk, "a,\"b\" c", "2",
       "50.5", 50.5},
      {" -lead  => 横断歩道本数:  2本　摩耗率:  50.5%", RecordStatus::kOk, " -lead ", "2", "50.5",
       50.5},
      {"P2 => 横断歩道本数:ERROR本　摩耗率:ERROR ", RecordStatus::kError, "P2", "", "", 0.0},
      // An editor may have stripped the trailing space.
      {"P3 => 横断歩道本数:ERROR本　摩耗率:ERROR", RecordStatus::kError, "P3", "", "", 0.0},
      {"x => y => 横断歩道本数:ERROR本　摩耗率:ERROR ", RecordStatus::kError, "x => y", "", "",
       0.0},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.line);
    const ResultRecord r = parse_results_line(c.line, 7);
    EXPECT_EQ(r.line_number, 7);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.name, c.name);
    EXPECT_EQ(r.stripes_text, c.stripes_text);
    EXPECT_EQ(r.wear_text, c.wear_text);
    if (c.status == RecordStatus::kOk) {
      EXPECT_EQ(r.stripes, std::stoll(c.stripes_text));
      EXPECT_EQ(r.wear_percent, c.wear);
    }
  }
}

TEST(ParseResultsLine, KeepsLinesItCannotReadAsRawText) {
  const std::vector<std::string> lines = {
      "",
      "just some text",
      "P1 => 横断歩道本数:  7本　摩耗率:  12.3",                    // no percent sign
      "P1 => 横断歩道本数:  x本　摩耗率:  12.3%",                   // count is not a number
      "P1 => 横断歩道本数:   本　摩耗率:  12.3%",                   // count is empty
      "P1 => 横断歩道本数:  7　摩耗率:  12.3%",                     // unit missing
      "P1 => 横断歩道本数:  7本 摩耗率:  12.3%",                    // ASCII space for U+3000
      "P1 => 横断歩道本数:  7本　摩耗率: 1.2.3%",                   // two points
      "P1 => 横断歩道本数:  7本　摩耗率:  12.%",                    // no digit after the point
      "P1 => 横断歩道本数:  7本　摩耗率:  -1.0%",                   // negative rate
      "P1 横断歩道本数:  7本　摩耗率:  12.3%",                      // separator missing
      "P1 => 横断歩道本数:99999999999999999999本　摩耗率:  12.3%",  // count out of range
      "P1 => 横断歩道本数:ERROR本　摩耗率:ERROR  x",                // junk after the error mark
      "P1 => 横断歩道本数:ERROR本　摩耗率:  12.3%",
  };
  for (const std::string& line : lines) {
    SCOPED_TRACE(line);
    const ResultRecord r = parse_results_line(line, 3);
    EXPECT_EQ(r.status, RecordStatus::kUnreadable);
    EXPECT_EQ(r.name, line);
    EXPECT_EQ(r.line_number, 3);
    EXPECT_TRUE(r.stripes_text.empty());
    EXPECT_TRUE(r.wear_text.empty());
  }
}

TEST(ParseResultsText, NumbersEveryLineAndDropsNone) {
  const std::string text =
      "\xEF\xBB\xBF"  // byte order mark of a file saved by an editor
      "a => 横断歩道本数:  7本　摩耗率:  12.3%\r\n"
      "\n"
      "b => 横断歩道本数:ERROR本　摩耗率:ERROR \n"
      "c => 横断歩道本数:  2本　摩耗率:     0%";  // no line end after the last line
  const std::vector<ResultRecord> records = parse_results_text(text);
  ASSERT_EQ(records.size(), 4u);
  EXPECT_EQ(records[0].status, RecordStatus::kOk);
  EXPECT_EQ(records[0].name, "a");
  EXPECT_EQ(records[0].wear_text, "12.3");
  EXPECT_EQ(records[1].status, RecordStatus::kUnreadable);
  EXPECT_EQ(records[1].line_number, 2);
  EXPECT_EQ(records[2].status, RecordStatus::kError);
  EXPECT_EQ(records[2].name, "b");
  EXPECT_EQ(records[3].status, RecordStatus::kOk);
  EXPECT_EQ(records[3].line_number, 4);

  EXPECT_TRUE(parse_results_text("").empty());
  EXPECT_EQ(parse_results_text("a => 横断歩道本数:  7本　摩耗率:  12.3%\n").size(), 1u);
}

}  // namespace
}  // namespace cw::tools

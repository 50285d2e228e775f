#include "tools/report/earlier_survey.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/report/csv_reader.h"

namespace cw::tools {
namespace {

TEST(ReadCsv, ReadsQuotedFieldsAndBothLineEnds) {
  const CsvReading r = read_csv(
      "\xEF\xBB\xBF"
      "name,note\r\n"
      "\"a,\"\"b\"\"\",\"two\nlines\"\n"
      "\n"
      "plain,\r\n"
      "last,x");
  ASSERT_TRUE(r.table.has_value()) << r.problem.what;
  EXPECT_EQ(r.table->header, (std::vector<std::string>{"name", "note"}));
  ASSERT_EQ(r.table->rows.size(), 3u);
  EXPECT_EQ(r.table->rows[0], (std::vector<std::string>{"a,\"b\"", "two\nlines"}));
  EXPECT_EQ(r.table->rows[1], (std::vector<std::string>{"plain", ""}));
  EXPECT_EQ(r.table->row_lines, (std::vector<int>{2, 5, 6}));
  EXPECT_EQ(column_of(*r.table, "note"), 1);
  EXPECT_EQ(column_of(*r.table, "none"), -1);
}

TEST(ReadCsv, NamesTheLineOfATableItCannotRead) {
  struct Case {
    const char* text;
    int line;
    const char* what;
  };
  const std::vector<Case> cases = {
      {"", 1, "empty"},
      {"a,b\n1,2\n\"open,3\n", 3, "not closed"},
      {"a,b\n1,2,3\n", 2, "3 fields"},
      {"a,b\n\"x\"y,2\n", 2, "follows a closing quote"},
      {"a,b\nx\"y,2\n", 2, "quote inside"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const CsvReading r = read_csv(c.text);
    EXPECT_FALSE(r.table.has_value());
    EXPECT_EQ(r.problem.line, c.line);
    EXPECT_NE(r.problem.what.find(c.what), std::string::npos) << r.problem.what;
  }
}

TEST(EarlierSurvey, ReadsThisReportsTableAndAnyWithTheThreeColumns) {
  const EarlierReading today = parse_earlier_survey(
      "name,stripes,wear_percent,status,x_min,y_min,x_max,y_max,latitude,longitude,taken,check\r\n"
      "IMG_1,7,12.3,ok,1,2,3,4,-34.9090119,-56.1716094,2024-02-03T12:57:28Z,no\r\n"
      "IMG_2,,,error,,,,,,,,yes\r\n"
      "raw text,,,unreadable,,,,,,,,\r\n"
      "IMG_3,5,0,ok,,,,,,,,yes\r\n",
      "old.csv");
  ASSERT_TRUE(today.crossings.has_value()) << today.problem;
  const std::vector<EarlierCrossing>& c = *today.crossings;
  ASSERT_EQ(c.size(), 3u);  // the unreadable line is no crossing
  EXPECT_EQ(c[0].name, "IMG_1");
  EXPECT_EQ(c[0].line, 2);
  ASSERT_TRUE(c[0].wear.has_value());
  EXPECT_DOUBLE_EQ(*c[0].wear, 12.3);
  ASSERT_TRUE(c[0].position.has_value());
  EXPECT_DOUBLE_EQ(c[0].position->latitude, -34.9090119);
  EXPECT_DOUBLE_EQ(c[0].position->longitude, -56.1716094);
  EXPECT_EQ(c[0].taken, "2024-02-03T12:57:28Z");
  EXPECT_EQ(c[1].status, "error");
  EXPECT_FALSE(c[1].wear.has_value());
  EXPECT_FALSE(c[1].position.has_value());
  EXPECT_DOUBLE_EQ(*c[2].wear, 0.0);

  // Only the three columns, in another order, without positions.
  const EarlierReading minimal =
      parse_earlier_survey("status,wear_percent,name\nok,40.5,a\n", "min.csv");
  ASSERT_TRUE(minimal.crossings.has_value()) << minimal.problem;
  EXPECT_EQ((*minimal.crossings)[0].name, "a");
  EXPECT_FALSE((*minimal.crossings)[0].position.has_value());
}

TEST(EarlierSurvey, ATableThatCannotBeUsedGivesOneMessageNamingFileAndColumn) {
  struct Case {
    const char* text;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"name,stripes,status\na,3,ok\n", "old.csv: no column 'wear_percent'"},
      {"wear_percent,status\n1,ok\n", "old.csv: no column 'name'"},
      {"name,wear_percent\na,1\n", "old.csv: no column 'status'"},
      {"name,wear_percent,status,latitude\na,1,ok,35\n", "no column 'longitude'"},
      {"name,wear_percent,status\na,1,maybe\n", "old.csv line 2: column 'status' holds 'maybe'"},
      {"name,wear_percent,status\na,,ok\n", "old.csv line 2: column 'wear_percent' holds ''"},
      {"name,wear_percent,status\na,12%,ok\n", "column 'wear_percent' holds '12%'"},
      {"name,wear_percent,status\na,-3,ok\n", "column 'wear_percent' holds '-3'"},
      {"name,wear_percent,status,latitude,longitude\na,1,ok,95,10\n",
       "column 'latitude' holds '95'"},
      {"name,wear_percent,status,latitude,longitude\na,1,ok,35,\n", "column 'longitude' holds ''"},
      {"name,wear_percent,status\n\"a,1,ok\n", "old.csv line 2: not a CSV table"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const EarlierReading r = parse_earlier_survey(c.text, "old.csv");
    EXPECT_FALSE(r.crossings.has_value());
    EXPECT_NE(r.problem.find(c.message), std::string::npos) << r.problem;
  }
  const EarlierReading missing = read_earlier_survey("/nonexistent/old.csv");
  EXPECT_FALSE(missing.crossings.has_value());
  EXPECT_EQ(missing.problem, "/nonexistent/old.csv: cannot read the file");
}

TEST(ParseDecimal, TakesPlainDecimalsOnly) {
  EXPECT_EQ(parse_decimal("12.35"), 12.35);
  EXPECT_EQ(parse_decimal("-34.5"), -34.5);
  EXPECT_EQ(parse_decimal("0"), 0.0);
  for (const char* bad : {"", "+1", "1e3", "1.2.3", " 1", "1 ", "nan", "inf", "0x10"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(parse_decimal(bad).has_value());
  }
}

}  // namespace
}  // namespace cw::tools

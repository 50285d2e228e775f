#include "tools/report/checks_file.h"

#include <gtest/gtest.h>

namespace cw::tools {
namespace {

TEST(ChecksFile, ChecksComeBackAsTheyWereWritten) {
  std::vector<Check> checks;
  put_check(checks, {"road_1", Verdict::kRepaint, 7, 3, "worn, \"badly\"", "2027-01-04T09:30:00Z"});
  put_check(checks, {"a,b", Verdict::kNoCrossing, std::nullopt, std::nullopt, "", "t"});
  put_check(checks, {"横断", Verdict::kCannotTell, 0, std::nullopt, "摩耗", "t"});
  put_check(checks, {"road_1", Verdict::kSound, std::nullopt, 1, "", "later"});
  const std::string text = checks_text(checks);
  EXPECT_EQ(text.substr(0, text.find('\n')), kChecksHeader);
  EXPECT_EQ(
      text.substr(text.find('\n') + 1, text.find('\n', text.find('\n') + 1) - text.find('\n')),
      "road_1,sound,,1,,later\n");
  const ChecksReading back = parse_checks(text);
  EXPECT_TRUE(back.bad_lines.empty());
  ASSERT_EQ(back.checks.size(), 3u);
  EXPECT_EQ(back.checks[1].name, "a,b");
  EXPECT_EQ(back.checks[2].stripes, 0);
  EXPECT_EQ(back.checks[2].note, "摩耗");
  EXPECT_EQ(checks_text(back.checks), text);
  EXPECT_TRUE(clear_check(checks, "a,b"));
  EXPECT_FALSE(clear_check(checks, "a,b"));
  EXPECT_EQ(checks.size(), 2u);
}

TEST(ChecksFile, HandEditedFilesAreReadLineByLine) {
  const ChecksReading r = parse_checks(
      "\xEF\xBB\xBFname,verdict,stripes,wear_class,note,checked_at\r\n"
      "a,repaint,5,,,t\r\n"
      "\r\n"
      "b,worn,,,,t\n"
      "c,sound,100,,,t\n"
      "d,sound,,0,,t\n"
      "e,sound,,,\"open,t\n"
      "f,sound\n"
      "a,sound,,,\"later \"\"one\"\"\",t2\n");
  ASSERT_EQ(r.checks.size(), 1u);
  EXPECT_EQ(r.checks[0].verdict, Verdict::kSound);  // the last line of a name stands
  EXPECT_EQ(r.checks[0].note, "later \"one\"");
  std::vector<int> lines;
  for (const BadLine& b : r.bad_lines) lines.push_back(b.line);
  EXPECT_EQ(lines, (std::vector<int>{4, 5, 6, 7, 8}));
  EXPECT_EQ(bad_line_message("checks.csv", r).rfind("checks.csv line 4 has the verdict", 0), 0u);
  EXPECT_TRUE(parse_checks("").checks.empty());
  EXPECT_TRUE(parse_checks("").bad_lines.empty());
  EXPECT_EQ(parse_checks("name,verdict\n").bad_lines.size(), 1u);
}

}  // namespace
}  // namespace cw::tools

#include "tools/report/text_encoding.h"
#include "tools/report/report_rows.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace cw::tools {
namespace {

TEST(Escaping, HtmlEscapesEveryMarkupCharacter) {
  EXPECT_EQ(html_escape("<script>&\"'"), "&lt;script&gt;&amp;&quot;&#39;");
  EXPECT_EQ(html_escape("plain 横断 name"), "plain 横断 name");
  EXPECT_EQ(html_escape("&amp;"), "&amp;amp;");
}

TEST(Escaping, DisplayableTextReplacesBrokenUtf8AndControls) {
  const std::string fffd = "\xEF\xBF\xBD";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"横断歩道 ok\t", "横断歩道 ok\t"},
      {"a\xFF"
       "b",
       "a" + fffd + "b"},
      {"\xC0\xAF", fffd + fffd},             // overlong form
      {"\xED\xA0\x80", fffd + fffd + fffd},  // surrogate
      {"\xE6\xA8", fffd + fffd},             // cut-off sequence
      {"a\x01\x7F", "a" + fffd + fffd},
      {"\xC2\x85", fffd},  // C1 control
      {std::string("a\0b", 3), "a" + fffd + "b"},
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
  };
  for (const auto& [in, want] : cases) {
    SCOPED_TRACE(in);
    EXPECT_EQ(displayable_text(in), want);
  }
}

TEST(Escaping, UrlEncodingKeepsOnlyUnreservedBytes) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"road_12-a.b~", "road_12-a.b~"},
      {"road 12", "road%2012"},
      {"-dash", "-dash"},
      {"a\"b'c", "a%22b%27c"},
      {"50%#?&=+", "50%25%23%3F%26%3D%2B"},
      {"img_detected(after)", "img_detected%28after%29"},
      {"横", "%E6%A8%AA"},
      {"a/b\\c", "a%2Fb%5Cc"},
  };
  for (const auto& [in, want] : cases) {
    SCOPED_TRACE(in);
    EXPECT_EQ(url_encode_segment(in), want);
  }
  EXPECT_EQ(thumbnail_url("img_PCA", "a b"), "thumbs/img_PCA/a%20b.jpg");
  EXPECT_EQ(stage_image_url("img_detected(after)", "x#1"), "../img_detected%28after%29/x%231.jpg");
}

TEST(Escaping, CsvQuotesOnlyWhenNeeded) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"plain", "plain"},
      {"", ""},
      {"a,b", "\"a,b\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"two\nlines", "\"two\nlines\""},
      {"cr\r", "\"cr\r\""},
      {" -=lead", " -=lead"},
  };
  for (const auto& [in, want] : cases) {
    SCOPED_TRACE(in);
    EXPECT_EQ(csv_field(in), want);
  }
}

}  // namespace
}  // namespace cw::tools

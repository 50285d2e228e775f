#include "tools/report/page.h"
#include "tools/report/report_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace cw::tools {
namespace {

using report_test::count_of;
using report_test::rows_of;

SettingsView some_settings() { return read_settings(std::string("{\"gamma\": 1.5}")); }

TEST(BuildPage, HostileNamesAreEscapedInTextAndEncodedInUrls) {
  std::vector<ReportRow> rows = rows_of(
      "<script>&\"' => 横断歩道本数:  7本　摩耗率:  12.3%\n"
      "<b>bad</b> => 横断歩道本数:ERROR本　摩耗率:ERROR \n"
      "<i>raw line</i>\n");
  rows[0].thumbs[0] = {Thumbnail::State::kReady, 320, 240};
  rows[1].linked_stages = {"img_gray"};
  const std::string page = build_page(rows, some_settings());

  EXPECT_EQ(page.find("<script>&"), std::string::npos);
  EXPECT_EQ(page.find("<b>"), std::string::npos);
  EXPECT_EQ(page.find("<i>"), std::string::npos);
  EXPECT_NE(page.find("&lt;script&gt;&amp;&quot;&#39;"), std::string::npos);
  EXPECT_NE(page.find("src=\"thumbs/img_detected%28after%29/%3Cscript%3E%26%22%27.jpg\""),
            std::string::npos);
  EXPECT_NE(page.find("href=\"../img_gray/%3Cb%3Ebad%3C%2Fb%3E.jpg\""), std::string::npos);
  // The page's own script is the only one.
  EXPECT_EQ(count_of(page, "<script"), 1u);
}

TEST(BuildPage, EveryLineIsARowInItsGroupInDefaultOrder) {
  std::vector<ReportRow> rows = rows_of(
      "low => 横断歩道本数:  4本　摩耗率:   5.0%\n"
      "err => 横断歩道本数:ERROR本　摩耗率:ERROR \n"
      "high => 横断歩道本数:  6本　摩耗率:  80.5%\n"
      "???\n");
  const std::string page = build_page(rows, some_settings());

  EXPECT_EQ(count_of(page, "<tr data-row=\""), rows.size());
  const std::size_t measured = page.find("data-group=\"measured\"");
  const std::size_t errors = page.find("data-group=\"error\"");
  const std::size_t unreadable = page.find("data-group=\"unreadable\"");
  const std::size_t high = page.find("<tr data-row=\"3\"");
  const std::size_t low = page.find("<tr data-row=\"1\"");
  const std::size_t err = page.find("<tr data-row=\"2\"");
  const std::size_t raw = page.find("<tr data-row=\"4\"");
  ASSERT_NE(unreadable, std::string::npos);
  EXPECT_LT(measured, high);
  EXPECT_LT(high, low);
  EXPECT_LT(low, errors);
  EXPECT_LT(errors, err);
  EXPECT_LT(err, unreadable);
  EXPECT_LT(unreadable, raw);
  // Sort keys ride on the rows; an ERROR row has none.
  EXPECT_NE(page.find("data-name=\"high\" data-stripes=\"6\" data-wear=\"80.5\""),
            std::string::npos);
  EXPECT_NE(page.find("data-name=\"err\" class=\"st-error\""), std::string::npos);
}

TEST(BuildPage, MissingImagesAndCornersShowPlaceholders) {
  std::vector<ReportRow> rows = rows_of("p => 横断歩道本数:  4本　摩耗率:   5.0%\n");
  rows[0].thumbs[0] = {Thumbnail::State::kReady, 320, 180};
  rows[0].thumbs[1] = {Thumbnail::State::kUnreadable, 0, 0};
  const std::string page = build_page(rows, some_settings());

  EXPECT_NE(page.find("<img src=\"thumbs/img_detected%28after%29/p.jpg\" width=\"320\" "
                      "height=\"180\""),
            std::string::npos);
  EXPECT_NE(page.find("href=\"../img_detected%28after%29/p.jpg\""), std::string::npos);
  EXPECT_NE(page.find("cannot be decoded"), std::string::npos);
  EXPECT_NE(page.find("no img_width image"), std::string::npos);
  EXPECT_NE(page.find("no corner file"), std::string::npos);
  EXPECT_EQ(page.find("thumbs/img_PCA/"), std::string::npos);
  EXPECT_EQ(count_of(page, "<img "), 1u);
}

TEST(BuildPage, NeedsNothingFromTheNetwork) {
  std::vector<ReportRow> rows = rows_of("p => 横断歩道本数:  4本　摩耗率:   5.0%\n");
  rows[0].thumbs[2] = {Thumbnail::State::kReady, 160, 120};
  const std::string page = build_page(rows, some_settings());
  for (const char* remote :
       {"http:", "https:", "src=\"//", "href=\"//", "<link", "@import", "url(", "<script src"}) {
    SCOPED_TRACE(remote);
    EXPECT_EQ(page.find(remote), std::string::npos);
  }
  EXPECT_NE(page.find("<meta charset=\"utf-8\">"), std::string::npos);
  EXPECT_NE(page.find("<svg"), std::string::npos);
}

TEST(BuildPage, ShowsTheSettingsOrWhyTheyAreMissing) {
  const std::vector<ReportRow> rows = rows_of("p => 横断歩道本数:  4本　摩耗率:   5.0%\n");
  const std::string ready =
      build_page(rows, read_settings(std::string("{\"s_thresh\": 120, \"save_image\": true}")));
  EXPECT_NE(ready.find("<td>s_thresh</td><td>120</td>"), std::string::npos);
  EXPECT_NE(ready.find("<td>save_image</td><td>true</td>"), std::string::npos);

  EXPECT_NE(build_page(rows, read_settings(std::nullopt)).find("../input/config.json not found"),
            std::string::npos);
  EXPECT_NE(build_page(rows, read_settings(std::string("{oops")))
                .find("../input/config.json could not be read: not valid JSON"),
            std::string::npos);
}

TEST(BuildPage, AnEmptyRunStillGivesAPage) {
  const std::string page = build_page({}, read_settings(std::nullopt));
  EXPECT_EQ(count_of(page, "<tr data-row=\""), 0u);
  EXPECT_NE(page.find("No measured photo."), std::string::npos);
  EXPECT_NE(page.find("</html>"), std::string::npos);
}

}  // namespace
}  // namespace cw::tools

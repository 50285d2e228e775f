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
  report_test::mark_verified(rows[0]);
  report_test::mark_verified(rows[2]);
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

TEST(BuildPage, ResultsWithoutAVerifiedResultStandInCheckByEyeWithTheirReasons) {
  std::vector<ReportRow> rows = rows_of(
      "lane => 横断歩道本数:236本　摩耗率:  97.5%\n"
      "good => 横断歩道本数:  7本　摩耗率:  40.0%\n"
      "err => 横断歩道本数:ERROR本　摩耗率:ERROR \n"
      "fine => 横断歩道本数:  5本　摩耗率:  10.0%\n"
      "sure => 横断歩道本数:  6本　摩耗率:  20.0%\n");
  rows[0].flags[static_cast<std::size_t>(Flag::kCountHigh)] = {FlagValue::State::kRaised,
                                                               "236 stripes printed: above 20"};
  rows[1].flags[static_cast<std::size_t>(Flag::kWindowEdge)] = {FlagValue::State::kNotAvailable,
                                                                "no corner file"};
  rows[2].flags[static_cast<std::size_t>(Flag::kErrorLine)] = {FlagValue::State::kRaised,
                                                               "ERROR line"};
  rows[4].flags[static_cast<std::size_t>(Flag::kWindowMisses)] = {
      FlagValue::State::kRaised, "the window holds 3 of the 6 bars found in the photo"};
  report_test::mark_verified(rows[1], 38.5, 6);
  report_test::mark_verified(rows[4], std::nullopt, 5);
  const std::string page = build_page(rows, some_settings());

  const std::size_t check = page.find("<section id=\"group-check\"><h2>Check by eye (2)</h2>");
  const std::size_t measured =
      page.find("<section id=\"group-measured\"><h2>Verified results, worst wear first (2)</h2>");
  ASSERT_NE(check, std::string::npos);
  ASSERT_NE(measured, std::string::npos);
  // The worst-wear list starts with a result that can be trusted, not with the runaway count.
  const std::size_t lane = page.find("<tr data-row=\"1\" id=\"row-1\"");
  const std::size_t fine = page.find("<tr data-row=\"4\" id=\"row-4\"");
  EXPECT_LT(check, lane);
  EXPECT_LT(lane, fine);
  EXPECT_LT(fine, measured);
  EXPECT_LT(measured, page.find("<tr data-row=\"2\" id=\"row-2\""));
  EXPECT_LT(measured, page.find("<tr data-row=\"5\" id=\"row-5\""));
  EXPECT_NE(page.find("<li data-flag=\"flag_count_high\">236 stripes printed: above 20</li>"),
            std::string::npos);
  // An unflagged result that nothing confirms says so; a verified one keeps its flags' reasons.
  EXPECT_EQ(count_of(page, "<li class=\"unconfirmed\">no independent count confirms it</li>"), 1u);
  EXPECT_NE(page.find("<li data-flag=\"flag_window_misses\">the window holds 3 of the 6 bars "
                      "found in the photo</li>"),
            std::string::npos);
  EXPECT_NE(page.find("window at top or bottom edge: not available (no corner file)"),
            std::string::npos);
  EXPECT_NE(page.find("<div class=\"ver\">verified 6 painted (printed+whole_photo)</div>"),
            std::string::npos);
  EXPECT_NE(page.find("<div class=\"ver\">verified wear 38.5%</div>"), std::string::npos);
  EXPECT_NE(page.find("<div class=\"ver\">verified wear none</div>"), std::string::npos);
  // The rows to check, the ERROR one too, carry the mark the filter shows; the others do not.
  EXPECT_EQ(count_of(page, "data-flagged=\"1\""), 3u);
  EXPECT_NE(page.find("class=\"st-error\" data-flagged=\"1\">"), std::string::npos);
  EXPECT_NE(page.find("body.only-check tr[data-row]:not([data-flagged]) { display: none; }"),
            std::string::npos);
  EXPECT_NE(page.find("<span class=\"n\">3</span><span class=\"l\">to check by eye</span>"),
            std::string::npos);
  EXPECT_NE(page.find("<span class=\"n\">2</span><span class=\"l\">verified</span>"),
            std::string::npos);
}

// The crossing the whole-photo search found is drawn over the photo's thumbnail, in the photo's
// own pixels, with its counts under the printed count.
TEST(BuildPage, TheWholePhotoOutlineLiesOverThePhotoThumbnail) {
  std::vector<ReportRow> rows = rows_of(
      "p => 横断歩道本数:  4本　摩耗率:   5.0%\n"
      "q => 横断歩道本数:  4本　摩耗率:   5.0%\n");
  for (ReportRow& row : rows) {
    row.thumbs[0] = {Thumbnail::State::kReady, 320, 240, 1600, 1200};
    row.thumbs[1] = {Thumbnail::State::kReady, 160, 120, 1600, 1200};
  }
  PhotoEvidence e;
  e.whole_photo = WholePhotoCount{
      6, 1, 3, {{{100, 500}}, {{1500, 480.25}}, {{1550, 900}}, {{50, 920}}}, "", {}, std::nullopt};
  e.whole_photo_strips =
      WholePhotoCount{8, std::nullopt, std::nullopt, {}, "", {6, 7}, std::nullopt};
  e.whole_photo_opinion =
      WholePhotoCount{7, std::nullopt, std::nullopt, {}, "", {}, 0.8888888888888888};
  rows[0].evidence = e;
  e.whole_photo_opinion.reset();
  e.whole_photo =
      WholePhotoCount{std::nullopt, std::nullopt, std::nullopt, {}, "no bars", {}, std::nullopt};
  e.whole_photo_strips.reset();
  rows[1].evidence = e;
  const std::string page = build_page(rows, some_settings());
  EXPECT_EQ(count_of(page, "<svg class=\"wp\""), 1u);
  EXPECT_NE(page.find("<svg class=\"wp\" width=\"320\" height=\"240\" viewBox=\"0 0 1600 1200\" "
                      "preserveAspectRatio=\"none\" aria-hidden=\"true\"><polygon "
                      "points=\"100,500 1500,480.2 1550,900 50,920\""),
            std::string::npos);
  // Over the photo with its window only, not over the masks.
  const std::size_t svg = page.find("<svg class=\"wp\"");
  EXPECT_LT(page.rfind("thumbs/img_detected%28after%29/p.jpg", svg), svg);
  EXPECT_GT(page.find("thumbs/img_PCA/p.jpg"), svg);
  EXPECT_NE(page.find("whole photo 6 painted, 3 in window, 1 cut by edge"), std::string::npos);
  EXPECT_NE(page.find("whole photo none"), std::string::npos);
  EXPECT_NE(page.find("whole photo (strips) 8 painted, also 6 or 7</div>"), std::string::npos);
  EXPECT_NE(page.find("whole photo (second count in its band) 7 painted, its variants agree "
                      "0.89</div>"),
            std::string::npos);
  EXPECT_EQ(count_of(page, "whole photo (second count in its band)"), 1u);
  EXPECT_NE(page.find("crossing found in the whole photo"), std::string::npos);
}

TEST(BuildPage, TheMapHoldsThePositionedPhotos) {
  std::vector<ReportRow> rows = rows_of(
      "a => 横断歩道本数:  4本　摩耗率:   5.0%\n"
      "b => 横断歩道本数:  4本　摩耗率:  15.0%\n");
  EXPECT_NE(build_page(rows, some_settings()).find("No photo has a GPS position"),
            std::string::npos);
  rows[1].position = PhotoPosition{35.0, 139.0, "2024-05-01T09:12:30Z"};
  rows[0].position_problem = "no Exif block";
  const std::string page = build_page(rows, some_settings());
  EXPECT_NE(page.find("<h2>Map (1 of 2 photos have a position)</h2>"), std::string::npos);
  EXPECT_EQ(count_of(page, "<circle class=\"pt"), 1u);
  EXPECT_NE(page.find("35.00000, 139.00000<br>2024-05-01T09:12:30Z"), std::string::npos);
  EXPECT_NE(page.find("no position: no Exif block"), std::string::npos);
}

TEST(BuildPage, TheComparisonListsPairsByIncreaseAndWhatStayedUnpaired) {
  std::vector<ReportRow> rows = rows_of(
      "a => 横断歩道本数:  4本　摩耗率:  20.0%\n"
      "b => 横断歩道本数:  4本　摩耗率:  50.0%\n"
      "c => 横断歩道本数:  4本　摩耗率:  10.0%\n"
      "d => 横断歩道本数:  4本　摩耗率:  10.0%\n");
  SurveyComparison c;
  c.earlier_path = "old/results.csv";
  c.earlier.resize(4);
  const char* names[] = {"a", "b", "x", "y"};
  for (std::size_t i = 0; i < 4; ++i) {
    c.earlier[i].name = names[i];
    c.earlier[i].status = "ok";
    c.earlier[i].wear_text = "15.0";
    c.earlier[i].wear = 15.0;
    c.earlier[i].line = static_cast<int>(i) + 2;
  }
  c.rows.resize(4);
  c.rows[0] = {RowChange::Kind::kByName, 0, 0, 5.0, std::nullopt, {}};
  c.rows[1] = {RowChange::Kind::kByPosition, 1, 3.2, 35.0, 90.0, {}};
  c.rows[2] = {RowChange::Kind::kAmbiguous, 0, 0, std::nullopt, std::nullopt, {2, 3}};
  c.rows[3] = {RowChange::Kind::kUnpaired, 0, 0, std::nullopt, std::nullopt, {}};
  c.unpaired_earlier = {2, 3};
  const std::string page = build_page(rows, some_settings(), &c);
  EXPECT_NE(page.find("Change since the earlier survey (2 pairs)"), std::string::npos);
  EXPECT_EQ(count_of(page, "<tr data-pair=\""), 2u);
  EXPECT_LT(page.find("<tr data-pair=\"2\""), page.find("<tr data-pair=\"1\""));
  EXPECT_NE(page.find("+35</td>"), std::string::npos);
  EXPECT_NE(page.find("position, 3.2 m"), std::string::npos);
  EXPECT_NE(page.find("<li data-ambiguous=\"3\">"), std::string::npos);
  EXPECT_NE(page.find("could be x <span class=\"note\">(line 4)</span> or y"), std::string::npos);
  EXPECT_NE(page.find("<li data-unpaired=\"4\">"), std::string::npos);
  EXPECT_EQ(count_of(page, "<li data-unpaired-earlier=\""), 2u);
  // The pairs are no results lines: the rows of the page stay one per line.
  EXPECT_EQ(count_of(page, "<tr data-row=\""), 4u);
}

}  // namespace
}  // namespace cw::tools

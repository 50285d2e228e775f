#include "measure/second_opinion/upright_band.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

namespace cw::measure {
namespace {

// `n` upright bars `w` wide with gaps `gap`, from column x0, rows top to bottom - 1, each row
// moved down by `slope` rows per column.
cv::Mat bars(cv::Size size, int n, int w, int gap, int x0, int top, int bottom,
             double slope = 0.0) {
  cv::Mat mask(size, CV_8UC1, cv::Scalar(0));
  for (int i = 0; i < n; ++i) {
    for (int x = x0 + i * (w + gap); x < x0 + i * (w + gap) + w; ++x) {
      const int shift = static_cast<int>(std::lround(slope * (x - size.width / 2.0)));
      for (int y = top + shift; y < bottom + shift; ++y) {
        if (y >= 0 && y < size.height && x >= 0 && x < size.width)
          mask.at<unsigned char>(y, x) = 255;
      }
    }
  }
  return mask;
}

TEST(RegularRuns, KeepsTheLongestRhythmOfARow) {
  cv::Mat mask(1, 300, CV_8UC1, cv::Scalar(0));
  // A kerb far off, then four bars 10 wide with gaps of 10, one of them broken by a pixel.
  mask(cv::Rect(0, 0, 30, 1)).setTo(255);
  for (int x : {100, 120, 140, 160}) mask(cv::Rect(x, 0, 10, 1)).setTo(255);
  mask.at<unsigned char>(0, 124) = 0;
  const std::vector<BandRun> runs = regular_runs(mask, 0, UprightRules());
  ASSERT_EQ(runs.size(), 4u);
  EXPECT_EQ(runs[0].start, 100);
  EXPECT_EQ(runs[1].start, 120);
  EXPECT_EQ(runs[1].end, 130);
  EXPECT_EQ(runs[3].end, 170);
}

TEST(UprightBand, FindsTheBandAndItsBars) {
  const cv::Mat mask = bars(cv::Size(300, 200), 6, 12, 14, 60, 90, 120);
  const std::optional<UprightBand> band = upright_band(mask, UprightRules());
  ASSERT_TRUE(band);
  EXPECT_EQ(band->count, 6);
  EXPECT_EQ(band->top, 90);
  EXPECT_EQ(band->bottom, 120);
  EXPECT_EQ(band->top_runs.front().start, 60);
  EXPECT_EQ(band->bottom_runs.back().end, 60 + 5 * 26 + 12);
  EXPECT_FALSE(band->cut_left || band->cut_right || band->unsure);
}

TEST(UprightBand, IsUnsureOfPaintAboutOneSpacingPastAnEndOnly) {
  // Six bars 12 wide at a spacing of 24, rows 40 to 79, the last one's middle at column 186,
  // and a line past it: 3 wide down the band's rows where a further bar would lie, it may be
  // one, worn; half a spacing farther it is an edge line beside the crossing; running on above
  // and below the band, thin or as wide as a bar, it is a line too, neither counted nor a
  // further bar.
  struct Case {
    const char* name;
    int line_middle;
    int line_top;
    int line_bottom;
    int line_half;  // the line is 2 * line_half + 1 wide
    bool unsure;
  };
  const Case cases[] = {
      {"one spacing past the last bar", 186 + 24, 40, 80, 1, true},
      {"one and a half spacings past it", 186 + 36, 40, 80, 1, false},
      {"one spacing past it, running on past the band", 186 + 24, 0, 120, 1, false},
      {"as wide as a bar, running on past the band", 186 + 24, 0, 120, 6, false},
  };
  for (const Case& c : cases) {
    cv::Mat mask = bars(cv::Size(300, 120), 6, 12, 12, 60, 40, 80);
    mask(cv::Rect(c.line_middle - c.line_half, c.line_top, 2 * c.line_half + 1,
                  c.line_bottom - c.line_top))
        .setTo(255);
    const std::optional<UprightBand> band = upright_band(mask, UprightRules());
    ASSERT_TRUE(band) << c.name;
    EXPECT_EQ(band->count, 6) << c.name;
    EXPECT_EQ(band->unsure, c.unsure) << c.name;
  }
}

TEST(UprightBand, CountsBarsThatWearHidesOnSomeRows) {
  cv::Mat mask = bars(cv::Size(300, 200), 6, 12, 14, 60, 90, 120);
  // Bar 3 shows on the top two thirds only.
  mask(cv::Rect(60 + 2 * 26, 110, 12, 10)).setTo(0);
  const std::optional<UprightBand> band = upright_band(mask, UprightRules());
  ASSERT_TRUE(band);
  EXPECT_EQ(band->count, 6);
}

TEST(UprightBand, SaysWhereABarRunsIntoTheEdge) {
  const cv::Mat mask = bars(cv::Size(300, 200), 6, 12, 14, -6, 90, 120);
  const std::optional<UprightBand> band = upright_band(mask, UprightRules());
  ASSERT_TRUE(band);
  EXPECT_EQ(band->count, 6);
  EXPECT_TRUE(band->cut_left);
}

TEST(UprightBand, LeavesWindowsInAWallAndScatteredPaintAlone) {
  // Windows: dark holes in a wall of paint, the wall above and below them.
  cv::Mat wall(200, 300, CV_8UC1, cv::Scalar(255));
  for (int i = 0; i < 7; ++i) wall(cv::Rect(40 + 30 * i, 80, 14, 40)).setTo(0);
  EXPECT_FALSE(upright_band(wall, UprightRules()));
  EXPECT_FALSE(upright_band(cv::Mat(200, 300, CV_8UC1, cv::Scalar(0)), UprightRules()));
  // Three bars are too few.
  EXPECT_FALSE(upright_band(bars(cv::Size(300, 200), 3, 12, 14, 60, 90, 120), UprightRules()));
}

TEST(Sheared, LevelsABandThatLiesAslant) {
  const cv::Mat mask = bars(cv::Size(300, 200), 6, 12, 14, 60, 90, 110, 0.2);
  // Aslant, no row crosses all six bars.
  const std::optional<UprightBand> aslant = upright_band(mask, UprightRules());
  EXPECT_TRUE(!aslant || aslant->count < 6);
  const ShearedMask level = sheared(mask, 0.2);
  EXPECT_EQ(level.pad, 30);
  const std::optional<UprightBand> band = upright_band(level.mask, UprightRules());
  ASSERT_TRUE(band);
  EXPECT_EQ(band->count, 6);
  // Back in the mask's pixels: the first bar's top-left corner.
  const cv::Point2d corner = level.unsheared(cv::Point2d(band->top_runs[0].start, band->top));
  EXPECT_NEAR(corner.x, 60.0, 0.01);
  EXPECT_NEAR(corner.y, 90.0 + 0.2 * (60 - 150), 1.0);
}

}  // namespace
}  // namespace cw::measure

#include "measure/second_opinion/band_skew.h"

#include <gtest/gtest.h>

#include <cmath>

#include <opencv2/imgproc.hpp>

namespace cw::measure {
namespace {

// Six stripes in a band whose edges fall `slope` rows per column, on a mask of 240 x 135.
cv::Mat slanted_band(double slope) {
  cv::Mat mask = cv::Mat::zeros(135, 240, CV_8UC1);
  for (int x = 30; x < 210; ++x) {
    if ((x - 30) % 30 >= 15) continue;
    const double shift = slope * (x - 120);
    const int top = static_cast<int>(std::lround(50 + shift));
    const int bottom = static_cast<int>(std::lround(85 + shift));
    for (int y = std::max(top, 0); y < std::min(bottom, 135); ++y)
      mask.at<std::uint8_t>(y, x) = 255;
  }
  return mask;
}

TEST(BandSkew, FindsTheSlantOfTheBand) {
  for (const double slope : {0.0, 0.12, -0.25, 0.4}) {
    SCOPED_TRACE(slope);
    EXPECT_NEAR(band_skew(slanted_band(slope), SkewRules()), slope, 0.011);
  }
  EXPECT_EQ(band_skew(cv::Mat::zeros(40, 40, CV_8UC1), SkewRules()), 0.0);
  EXPECT_EQ(band_skew(cv::Mat(), SkewRules()), 0.0);
}

// A long thin line laid flat by some slope would make one very full row; summing rows around
// each keeps the band, not the line, the best.
TEST(BandSkew, AThinLineDoesNotOutweighTheBand) {
  cv::Mat mask = slanted_band(0.0);
  cv::line(mask, cv::Point(0, 134), cv::Point(239, 14), cv::Scalar(255), 2);
  EXPECT_NEAR(band_skew(mask, SkewRules()), 0.0, 0.03);
}

TEST(BandSkew, LevelBandMovesEachColumnByItsShift) {
  const std::vector<int> shifts = skew_shifts(0.5, 6);
  // floor(0.5 * (x - 3) + 0.5): halves round up.
  EXPECT_EQ(shifts, (std::vector<int>{-1, -1, 0, 0, 1, 1}));
  cv::Mat mask = cv::Mat::zeros(4, 6, CV_8UC1);
  mask.row(1).setTo(255);
  const cv::Mat level = level_band(mask, shifts);
  ASSERT_EQ(level.size(), cv::Size(6, 6));  // 4 rows + 1 - (-1)
  for (int x = 0; x < 6; ++x) {
    SCOPED_TRACE(x);
    // Row 1 lands on 1 - shift + the largest shift.
    EXPECT_EQ(level.at<std::uint8_t>(1 - shifts[static_cast<std::size_t>(x)] + 1, x), 255);
    EXPECT_EQ(cv::countNonZero(level.col(x)), 1);
  }
  // The slanted band comes out level: every stripe column starts on the same row.
  const cv::Mat laid = level_band(slanted_band(0.25), skew_shifts(0.25, 240));
  std::vector<int> tops;
  for (int x = 30; x < 210; x += 30) {
    int y = 0;
    while (laid.at<std::uint8_t>(y, x) == 0) ++y;
    tops.push_back(y);
  }
  for (const int t : tops) EXPECT_NEAR(t, tops.front(), 1);
}

}  // namespace
}  // namespace cw::measure

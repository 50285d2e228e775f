#include "measure/second_opinion/upright_profile.h"

#include <gtest/gtest.h>

#include <cmath>

namespace cw::measure {
namespace {

// Stripes leaning 0.5 columns per row in rows 20 to 59, at columns 10-19, 40-49 and 70-79 of row
// 40, and a line of 4 columns at column 100 of row 40 that runs down the whole mask.
cv::Mat leaning_mask() {
  cv::Mat mask = cv::Mat::zeros(80, 140, CV_8UC1);
  for (int y = 0; y < 80; ++y) {
    // Rounded as the profile rounds its sampling columns.
    const int shift = static_cast<int>(std::floor(0.5 * (y - 40) + 0.5));
    for (int x : {10, 40, 70}) {
      if (y >= 20 && y < 60) mask(cv::Rect(x + shift, y, 10, 1)).setTo(255);
    }
    mask(cv::Rect(100 + shift, y, 4, 1)).setTo(255);
  }
  return mask;
}

TEST(UprightProfile, FollowsTheLinesThroughTheBand) {
  UprightWarp warp;
  warp.reference_row = 40;
  warp.lean = 0.5;
  const RowBand band{20, 60, 40};
  const std::vector<double> share = upright_profile(leaning_mask(), band, warp);
  ASSERT_EQ(share.size(), 140u);
  for (int u : {10, 15, 19, 40, 49, 70, 79, 100, 103}) EXPECT_EQ(share[u], 1.0) << u;
  for (int u : {5, 9, 20, 30, 60, 90, 104, 130}) EXPECT_EQ(share[u], 0.0) << u;

  // The line runs on above and below the band; the stripes end with it.
  const std::vector<double> beyond = beyond_band(leaning_mask(), band, warp, 0.3, 0.05);
  EXPECT_EQ(beyond[101], 1.0);
  EXPECT_EQ(beyond[15], 0.0);
  const std::vector<double> stripes = without_through_lines(share, beyond);
  EXPECT_EQ(stripes[15], 1.0);
  EXPECT_EQ(stripes[101], 0.0);
}

TEST(UprightProfile, OnlyRowsInsideTheMaskCount) {
  // Leaning far enough that the lines leave the mask: the rows that stay inside decide.
  cv::Mat mask = cv::Mat::zeros(20, 20, CV_8UC1);
  mask(cv::Rect(0, 10, 20, 10)).setTo(255);
  UprightWarp warp;
  warp.reference_row = 10;
  warp.lean = 2.0;
  const std::vector<double> share = upright_profile(mask, RowBand{0, 20, 10}, warp);
  // Column 18 stays inside for rows 1 to 10 (x = 18 + 2 * (y - 10) from 0 to 18), of which only
  // row 10 is white.
  EXPECT_DOUBLE_EQ(share[18], 0.1);
  // A paint band only below the lines' reach on one side is no through line.
  EXPECT_EQ(beyond_band(mask, RowBand{8, 12, 10}, UprightWarp{}, 0.5, 0.0)[5], 0.0);
}

}  // namespace
}  // namespace cw::measure

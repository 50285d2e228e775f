#include "measure/second_opinion/whiteness.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>

namespace cw::measure {
namespace {

// Over an even area the blur changes nothing, so each colour's whiteness is its smallest channel.
TEST(HalfWhiteness, IsTheSmallestChannelAtHalfSize) {
  const struct {
    const char* name;
    cv::Scalar bgr;
    int whiteness;
  } cases[] = {
      {"white paint", {214, 221, 227}, 214}, {"asphalt", {86, 88, 91}, 86},
      {"red lane", {52, 55, 182}, 52},       {"green lane", {78, 145, 64}, 64},
      {"yellow paving", {40, 185, 215}, 40}, {"blue sign", {175, 85, 5}, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const cv::Mat w = half_whiteness(cv::Mat(9, 12, CV_8UC3, c.bgr));
    ASSERT_EQ(w.size(), cv::Size(6, 4));  // an odd last row is left out
    ASSERT_EQ(w.type(), CV_8UC1);
    EXPECT_EQ(cv::countNonZero(w != c.whiteness), 0);
  }
}

// Each channel is averaged over its 2 x 2 block before the smallest is taken, rounding halves up:
// blocks of blue 1, 1, 1, 2 (mean 1.25) and green 3, 3, 3, 2 (mean 2.75) give 1; a block whose
// blue averages 2.5 gives 3 where green and red are brighter.
TEST(HalfWhiteness, AveragesEachChannelBeforeTakingTheSmallest) {
  cv::Mat a(4, 4, CV_8UC3, cv::Scalar(1, 3, 9));
  cv::Mat b(4, 4, CV_8UC3, cv::Scalar(2, 9, 9));
  for (int y = 0; y < 4; y += 2) {
    for (int x = 0; x < 4; x += 2) {
      a.at<cv::Vec3b>(y + 1, x + 1) = cv::Vec3b(2, 2, 9);
      b.at<cv::Vec3b>(y + 1, x + 1) = cv::Vec3b(3, 9, 9);
      b.at<cv::Vec3b>(y + 1, x) = cv::Vec3b(3, 9, 9);
    }
  }
  EXPECT_EQ(cv::countNonZero(half_whiteness(a) != 1), 0);
  EXPECT_EQ(cv::countNonZero(half_whiteness(b) != 3), 0);
}

TEST(HalfWhiteness, GivesNothingForImagesItCannotHalve) {
  EXPECT_TRUE(half_whiteness(cv::Mat()).empty());
  EXPECT_TRUE(half_whiteness(cv::Mat(1, 8, CV_8UC3, cv::Scalar::all(200))).empty());
  EXPECT_TRUE(half_whiteness(cv::Mat(8, 1, CV_8UC3, cv::Scalar::all(200))).empty());
  EXPECT_TRUE(half_whiteness(cv::Mat(8, 8, CV_8UC1, cv::Scalar(200))).empty());
  EXPECT_TRUE(half_whiteness(cv::Mat(8, 8, CV_16UC3, cv::Scalar::all(200))).empty());
  EXPECT_EQ(half_whiteness(cv::Mat(2, 2, CV_8UC3, cv::Scalar::all(200))).size(), cv::Size(1, 1));
}

}  // namespace
}  // namespace cw::measure

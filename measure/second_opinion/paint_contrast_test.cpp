#include "measure/second_opinion/paint_contrast.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

namespace cw::measure {
namespace {

TEST(WorkingScale, ShrinksOnlyPhotosLargerThanTheWorkingSize) {
  const PaintContrastRules rules;
  EXPECT_EQ(working_scale(cv::Size(512, 300), rules), 1.0);
  EXPECT_EQ(working_scale(cv::Size(100, 40), rules), 1.0);
  EXPECT_DOUBLE_EQ(working_scale(cv::Size(4000, 3000), rules), 512.0 / 4000.0);
  EXPECT_DOUBLE_EQ(working_scale(cv::Size(1080, 1920), rules), 512.0 / 1920.0);
}

TEST(WorkingLuminance, IsThePhotoShrunkToTheWorkingSize) {
  const cv::Mat photo(3000, 4000, CV_8UC3, cv::Scalar(10, 20, 30));
  const cv::Mat lum = working_luminance(photo, PaintContrastRules());
  EXPECT_EQ(lum.size(), cv::Size(512, 384));
  EXPECT_EQ(lum.type(), CV_8UC1);
  EXPECT_TRUE(working_luminance(cv::Mat(), PaintContrastRules()).empty());
  EXPECT_TRUE(working_luminance(cv::Mat(5, 5, CV_8UC1), PaintContrastRules()).empty());
}

TEST(PaintMask, FindsBarsBrighterThanTheRoadAroundThemInShadeAndInLight) {
  // The road brightens from 30 on the left to 150 on the right; each bar stands 60 above it.
  cv::Mat lum(200, 400, CV_8UC1);
  for (int x = 0; x < lum.cols; ++x) lum.col(x).setTo(30 + (120 * x) / lum.cols);
  for (int x0 : {40, 300}) {
    for (int x = x0; x < x0 + 30; ++x) lum(cv::Rect(x, 50, 1, 100)).setTo(90 + (120 * x) / 400);
  }
  const cv::Mat mask = paint_mask(lum, PaintContrastRules());
  EXPECT_EQ(cv::countNonZero(mask(cv::Rect(45, 60, 20, 80))), 20 * 80);   // in the shade
  EXPECT_EQ(cv::countNonZero(mask(cv::Rect(305, 60, 20, 80))), 20 * 80);  // in the light
  EXPECT_EQ(cv::countNonZero(mask(cv::Rect(120, 0, 120, 200))), 0);       // the road itself
}

TEST(PaintMask, LeavesAFlatOrSlightlyGrainyRoadBlack) {
  cv::Mat lum(120, 160, CV_8UC1);
  cv::RNG rng(7);
  rng.fill(lum, cv::RNG::UNIFORM, 60, 72);
  EXPECT_EQ(cv::countNonZero(paint_mask(lum, PaintContrastRules())), 0);
  EXPECT_EQ(
      cv::countNonZero(paint_mask(cv::Mat(1, 300, CV_8UC1, cv::Scalar(9)), PaintContrastRules())),
      0);
}

}  // namespace
}  // namespace cw::measure

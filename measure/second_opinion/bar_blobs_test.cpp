#include "measure/second_opinion/bar_blobs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <opencv2/imgproc.hpp>

namespace cw::measure {
namespace {

TEST(BarBlobs, KeepsLongNarrowFilledPatchesAndTheirShape) {
  cv::Mat mask(200, 300, CV_8UC1, cv::Scalar(0));
  mask(cv::Rect(50, 40, 200, 20)).setTo(255);  // a bar
  const std::vector<BarBlob> bars = bar_blobs(mask, BarBlobRules());
  ASSERT_EQ(bars.size(), 1u);
  EXPECT_NEAR(bars[0].center.x, 149.5, 0.01);
  EXPECT_NEAR(bars[0].center.y, 49.5, 0.01);
  EXPECT_NEAR(bars[0].length, 200.0, 0.01);
  EXPECT_NEAR(bars[0].thickness, 20.0, 0.01);
  EXPECT_NEAR(std::abs(bars[0].along.x), 1.0, 1e-9);
  EXPECT_TRUE(bars[0].elongated);
  EXPECT_FALSE(bars[0].touches_border);
}

TEST(BarBlobs, DropsRingsSpecksAndRaggedBlotsAndKeepsFilledBlocksAsBlocks) {
  cv::Mat mask(200, 300, CV_8UC1, cv::Scalar(0));
  cv::circle(mask, {150, 100}, 40, cv::Scalar(255), 6);  // a ring, as an O
  mask(cv::Rect(250, 150, 4, 4)).setTo(255);             // a speck
  // A ragged blot: a chequer of 4-pixel squares touching at their corners.
  for (int y = 0; y < 6; ++y) {
    for (int x = (y % 2); x < 6; x += 2) mask(cv::Rect(20 + 4 * x, 130 + 4 * y, 4, 4)).setTo(255);
  }
  EXPECT_TRUE(bar_blobs(mask, BarBlobRules()).empty());
  // A far bar foreshortened into a block.
  mask(cv::Rect(20, 20, 20, 16)).setTo(255);
  const std::vector<BarBlob> bars = bar_blobs(mask, BarBlobRules());
  ASSERT_EQ(bars.size(), 1u);
  EXPECT_FALSE(bars[0].elongated);
  EXPECT_NEAR(bars[0].half_extent(cv::Point2d(1.0, 0.0)), 10.0, 0.01);
  EXPECT_NEAR(bars[0].half_extent(cv::Point2d(0.0, 1.0)), 8.0, 0.01);
}

TEST(BarBlobs, JoinsTheTwoPiecesOfABarBrokenByAShadow) {
  cv::Mat mask(200, 300, CV_8UC1, cv::Scalar(0));
  mask(cv::Rect(20, 80, 110, 24)).setTo(255);
  mask(cv::Rect(150, 81, 120, 24)).setTo(255);
  const std::vector<BarBlob> bars = bar_blobs(mask, BarBlobRules());
  ASSERT_EQ(bars.size(), 1u);
  EXPECT_NEAR(bars[0].length, 250.0, 2.0);
}

TEST(BarBlobs, SaysWhichBarsTouchTheBorder) {
  cv::Mat mask(100, 300, CV_8UC1, cv::Scalar(0));
  mask(cv::Rect(20, 0, 200, 15)).setTo(255);
  const std::vector<BarBlob> bars = bar_blobs(mask, BarBlobRules());
  ASSERT_EQ(bars.size(), 1u);
  EXPECT_TRUE(bars[0].touches_border);
}

}  // namespace
}  // namespace cw::measure

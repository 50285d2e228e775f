#include "measure/second_opinion/paint_mask.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace cw::measure {
namespace {

TEST(PaintMask, LevelAtShareCountsPixelsAtOrBelow) {
  // 90 pixels of 0, 6 of 120 and 4 of 200.
  cv::Mat grey = cv::Mat::zeros(10, 10, CV_8UC1);
  grey.row(8).colRange(0, 6).setTo(120);
  grey.row(9).colRange(0, 4).setTo(200);
  const struct {
    double share;
    int level;
  } cases[] = {{0.0, 0}, {0.5, 0}, {0.9, 0}, {0.91, 120}, {0.96, 120}, {0.97, 200}, {1.0, 200}};
  for (const auto& c : cases) EXPECT_EQ(level_at_share(grey, c.share), c.level) << c.share;
  EXPECT_EQ(level_at_share(cv::Mat(3, 3, CV_8UC1, cv::Scalar(7)), 0.0), 7);
  EXPECT_THROW(level_at_share(cv::Mat(), 0.5), std::invalid_argument);
  EXPECT_THROW(level_at_share(grey, 1.5), std::invalid_argument);
  EXPECT_THROW(level_at_share(cv::Mat(3, 3, CV_8UC3), 0.5), std::invalid_argument);
}

TEST(PaintMask, KeepsContrastAboveTheThresholdAndDropsSpecks) {
  cv::Mat contrast = cv::Mat::zeros(20, 30, CV_8UC1);
  contrast(cv::Rect(3, 3, 6, 10)).setTo(90);   // a stripe
  contrast(cv::Rect(12, 3, 6, 10)).setTo(60);  // at the threshold: not above it
  contrast(cv::Rect(22, 5, 2, 2)).setTo(200);  // a speck of 2 x 2
  contrast.at<std::uint8_t>(15, 5) = 250;      // a single bright pixel
  const cv::Mat mask = paint_mask(contrast, 60);
  cv::Mat expected = cv::Mat::zeros(20, 30, CV_8UC1);
  expected(cv::Rect(3, 3, 6, 10)).setTo(255);
  EXPECT_EQ(cv::countNonZero(mask != expected), 0);
}

}  // namespace
}  // namespace cw::measure

#include "measure/second_opinion/row_opening.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include <opencv2/imgproc.hpp>

namespace cw::measure {
namespace {

// The running extremum gives exactly OpenCV's erosion and dilation by a horizontal segment,
// for odd and even lengths and for segments longer than the row.
TEST(RowOpening, MatchesOpenCvMorphologyByteForByte) {
  cv::Mat grey(23, 57, CV_8UC1);
  cv::RNG(5).fill(grey, cv::RNG::UNIFORM, 0, 256);
  for (const int width : {1, 2, 3, 4, 7, 8, 31, 57, 90}) {
    SCOPED_TRACE(width);
    const cv::Mat segment = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(width, 1));
    cv::Mat eroded, dilated;
    cv::erode(grey, eroded, segment);
    cv::dilate(grey, dilated, segment);
    EXPECT_EQ(cv::countNonZero(row_erode(grey, width) != eroded), 0);
    EXPECT_EQ(cv::countNonZero(row_dilate(grey, width) != dilated), 0);
  }
  EXPECT_THROW(row_erode(grey, 0), std::invalid_argument);
  EXPECT_THROW(row_dilate(cv::Mat(4, 4, CV_8UC3), 3), std::invalid_argument);
}

// Contrast is relative to the road beside a mark: the same paint in a shadow that halves road
// and paint alike stands out as much; an area wider than the segment is road.
TEST(RowOpening, ContrastIsRelativeToTheRoadBesideAMark) {
  const struct {
    const char* name;
    int road, mark, mark_width, contrast;
  } cases[] = {
      {"paint in the sun", 80, 200, 10, 150},  // 100 * 120 / 80
      {"paint in shadow", 40, 100, 10, 150},
      {"pale kerb", 80, 150, 10, 88},  // 100 * 70 / 80 = 87.5, rounded up
      {"dark road", 10, 30, 10, 100},  // divided by the floor of 20
      {"bright everywhere", 220, 255, 10, 16},
      {"wider than the segment", 80, 200, 40, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    cv::Mat grey(3, 100, CV_8UC1, cv::Scalar(c.road));
    grey(cv::Rect(40, 0, c.mark_width, 3)).setTo(c.mark);
    const cv::Mat contrast = row_contrast(grey, 25);
    EXPECT_EQ(contrast.at<std::uint8_t>(1, 40 + c.mark_width / 2), c.contrast);
    EXPECT_EQ(contrast.at<std::uint8_t>(1, 10), 0);
  }
}

}  // namespace
}  // namespace cw::measure

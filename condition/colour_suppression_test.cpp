#include "condition/colour_suppression.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "tests/support/images.h"

namespace cw::condition {
namespace {

using test_support::same_pixels;

cv::Mat row_of(const std::vector<cv::Vec3b>& pixels) {
  cv::Mat img(1, static_cast<int>(pixels.size()), CV_8UC3);
  for (int x = 0; x < img.cols; ++x) img.at<cv::Vec3b>(0, x) = pixels[x];
  return img;
}

int saturation_of(const cv::Vec3b& bgr) {
  cv::Mat converted;
  cv::cvtColor(row_of({bgr}), converted, cv::COLOR_BGR2HSV);
  return converted.at<cv::Vec3b>(0, 0)[1];
}

const cv::Vec3b kRed(0, 0, 255);
const cv::Vec3b kBlue(255, 0, 0);

TEST(ColourSuppression, MeanIsTakenBeforeReplacingAndLosesItsFraction) {
  const cv::Mat out = hsv(row_of({kRed, kBlue}), 100);
  EXPECT_EQ(out.at<cv::Vec3b>(0, 0), cv::Vec3b(127, 0, 127));
  EXPECT_EQ(out.at<cv::Vec3b>(0, 1), cv::Vec3b(127, 0, 127));
}

TEST(ColourSuppression, ThresholdIsComparedExactlyAsAReal) {
  // Three pixels of saturation 127, 0 and 255; mean colour (56, 56, 183).
  const cv::Vec3b pale(128, 128, 255);
  const cv::Vec3b grey(40, 40, 40);
  ASSERT_EQ(saturation_of(pale), 127);
  ASSERT_EQ(saturation_of(grey), 0);
  ASSERT_EQ(saturation_of(kRed), 255);
  const cv::Mat img = row_of({pale, grey, kRed});
  const cv::Vec3b mean(56, 56, 183);

  struct Case {
    double s_thresh;
    bool pale_replaced, grey_replaced, red_replaced;
  };
  const Case cases[] = {
      {-1e9, true, true, true},
      {-0.5, true, true, true},
      {-1e-300, true, true, true},
      {0.0, true, false, true},
      {126.0, true, false, true},
      {126.5, true, false, true},
      {126.999, true, false, true},
      {127.0, false, false, true},
      {127.5, false, false, true},
      {254.5, false, false, true},
      {255.0, false, false, false},
      {1e9, false, false, false},
      {std::numeric_limits<double>::infinity(), false, false, false},
      {std::numeric_limits<double>::quiet_NaN(), false, false, false},
  };
  for (const Case& c : cases) {
    const cv::Mat out = hsv(img, c.s_thresh);
    EXPECT_EQ(out.at<cv::Vec3b>(0, 0), c.pale_replaced ? mean : pale) << c.s_thresh;
    EXPECT_EQ(out.at<cv::Vec3b>(0, 1), c.grey_replaced ? mean : grey) << c.s_thresh;
    EXPECT_EQ(out.at<cv::Vec3b>(0, 2), c.red_replaced ? mean : kRed) << c.s_thresh;
  }
}

TEST(ColourSuppression, HighThresholdKeepsAndNegativeThresholdFlattensTheImage) {
  cv::Mat img(7, 9, CV_8UC3);
  cv::RNG rng(12345);
  rng.fill(img, cv::RNG::UNIFORM, 0, 256);
  const cv::Mat original = img.clone();

  EXPECT_TRUE(same_pixels(hsv(img, 255), img));
  EXPECT_TRUE(same_pixels(hsv(img, 255.0001), img));

  const cv::Mat flat = hsv(img, -1);
  const cv::Scalar s = cv::sum(img);
  const double count = img.rows * img.cols;
  const cv::Vec3b mean(static_cast<uchar>(static_cast<int>(s[0]) / static_cast<int>(count)),
                       static_cast<uchar>(static_cast<int>(s[1]) / static_cast<int>(count)),
                       static_cast<uchar>(static_cast<int>(s[2]) / static_cast<int>(count)));
  EXPECT_TRUE(
      same_pixels(flat, cv::Mat(img.size(), CV_8UC3, cv::Scalar(mean[0], mean[1], mean[2]))));

  EXPECT_TRUE(same_pixels(img, original)) << "the input must not change";
}

TEST(ColourSuppression, GreyPixelsKeepTheirValueForEveryNonNegativeThreshold) {
  const cv::Mat img =
      row_of({cv::Vec3b(0, 0, 0), cv::Vec3b(90, 90, 90), cv::Vec3b(255, 255, 255), kRed});
  for (const double s_thresh : {0.0, 0.5, 100.0, 254.0}) {
    const cv::Mat out = hsv(img, s_thresh);
    for (int x = 0; x < 3; ++x) {
      EXPECT_EQ(out.at<cv::Vec3b>(0, x), img.at<cv::Vec3b>(0, x)) << s_thresh << " at " << x;
    }
    EXPECT_NE(out.at<cv::Vec3b>(0, 3), kRed) << s_thresh;
  }
}

TEST(ColourSuppression, MeanCoversOnlyTheViewedRegion) {
  // A view into a larger image is not contiguous; only its own pixels count.
  cv::Mat big(4, 4, CV_8UC3, cv::Scalar(0, 255, 0));
  big.at<cv::Vec3b>(1, 1) = kRed;
  big.at<cv::Vec3b>(1, 2) = kBlue;
  const cv::Mat view = big(cv::Rect(1, 1, 2, 1));
  const cv::Mat out = hsv(view, 100);
  ASSERT_EQ(out.size(), cv::Size(2, 1));
  EXPECT_EQ(out.at<cv::Vec3b>(0, 0), cv::Vec3b(127, 0, 127));
  EXPECT_EQ(out.at<cv::Vec3b>(0, 1), cv::Vec3b(127, 0, 127));
}

TEST(ColourSuppression, ChannelSumsOfAFullSizePhotoDoNotOverflow) {
  // 12 megapixels of white: each channel sums to about 3.06e9, beyond a 32-bit integer.
  cv::Mat img(3000, 4000, CV_8UC3, cv::Scalar(255, 255, 255));
  img.at<cv::Vec3b>(0, 0) = kRed;
  const cv::Mat out = hsv(img, 100);
  EXPECT_EQ(out.at<cv::Vec3b>(0, 0), cv::Vec3b(254, 254, 255));
  EXPECT_EQ(out.at<cv::Vec3b>(2999, 3999), cv::Vec3b(255, 255, 255));
}

TEST(ColourSuppression, EmptyImageComesBackEmpty) {
  EXPECT_TRUE(hsv(cv::Mat(), 100).empty());
  EXPECT_TRUE(hsv(cv::Mat(0, 5, CV_8UC3), -1).empty());
}

TEST(ColourSuppression, RefusesImagesThatAreNotThreeChannelBytes) {
  EXPECT_THROW(hsv(cv::Mat(2, 2, CV_8UC1, cv::Scalar(0)), 100), std::invalid_argument);
  EXPECT_THROW(hsv(cv::Mat(2, 2, CV_16UC3, cv::Scalar(0)), 100), std::invalid_argument);
}

}  // namespace
}  // namespace cw::condition

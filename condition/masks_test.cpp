#include "condition/masks.h"

#include <gtest/gtest.h>

#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "tests/support/images.h"

namespace cw::condition {
namespace {

using test_support::same_pixels;

cv::Mat black(int rows, int cols) { return cv::Mat::zeros(rows, cols, CV_8U); }

cv::Mat with_white(cv::Mat mask, const std::vector<cv::Rect>& rects) {
  for (const cv::Rect& r : rects) mask(r).setTo(255);
  return mask;
}

cv::Mat as_bgr(const cv::Mat& mask) {
  cv::Mat bgr;
  cv::cvtColor(mask, bgr, cv::COLOR_GRAY2BGR);
  return bgr;
}

bool only_black_and_white(const cv::Mat& m) { return cv::countNonZero((m != 0) & (m != 255)) == 0; }

// A pseudo-random mask with about `percent` per cent white pixels, so that closing has gaps to
// fill without turning the whole mask white.
cv::Mat sprinkled(int rows, int cols, int seed, double percent = 8.0) {
  cv::Mat noise(rows, cols, CV_64F);
  cv::RNG rng(seed);
  rng.fill(noise, cv::RNG::UNIFORM, 0.0, 100.0);
  return noise < percent;
}

TEST(CloseMask, LonePixelAwayFromTheBorderMovesNRightAndNDown) {
  struct Case {
    int n, x, y;
  };
  // Centred, and exactly 5n + 1 from the left/top or from the right/bottom border.
  const int size = 40;
  const Case cases[] = {{1, 20, 20}, {1, 6, 6},   {1, size - 7, size - 7},
                        {2, 20, 20}, {2, 11, 11}, {2, size - 12, size - 12}};
  for (const Case& c : cases) {
    const cv::Mat mask = with_white(black(size, size), {cv::Rect(c.x, c.y, 1, 1)});
    const cv::Mat expected = with_white(black(size, size), {cv::Rect(c.x + c.n, c.y + c.n, 1, 1)});
    EXPECT_TRUE(same_pixels(close_mask(mask, c.n), expected)) << "n " << c.n << " at " << c.x;

    const cv::Mat raw = otsu_mask(as_bgr(mask));
    EXPECT_TRUE(same_pixels(raw, mask)) << "raw mask keeps the pixel in place";
    EXPECT_TRUE(same_pixels(close_mask(raw, c.n), expected));
  }
}

TEST(CloseMask, RectangleKeepsItsSizeAndMoves) {
  for (const int n : {1, 2}) {
    const cv::Mat mask = with_white(black(60, 70), {cv::Rect(20, 15, 8, 5)});
    const cv::Mat expected = with_white(black(60, 70), {cv::Rect(20 + n, 15 + n, 8, 5)});
    EXPECT_TRUE(same_pixels(close_mask(mask, n), expected)) << "n " << n;
  }
}

TEST(CloseMask, FillsGapsUpToFiveNColumns) {
  struct Case {
    int n, gap;
    bool closes;
  };
  const Case cases[] = {{1, 5, true}, {1, 6, false}, {2, 10, true}, {2, 11, false}};
  for (const Case& c : cases) {
    const cv::Rect left(15, 20, 10, 5);
    const cv::Rect right(25 + c.gap, 20, 10, 5);
    const cv::Mat mask = with_white(black(60, 80), {left, right});
    const cv::Point shift(c.n, c.n);
    const cv::Mat expected = c.closes ? with_white(black(60, 80), {(left | right) + shift})
                                      : with_white(black(60, 80), {left + shift, right + shift});
    EXPECT_TRUE(same_pixels(close_mask(mask, c.n), expected)) << "n " << c.n << ", gap " << c.gap;
  }
}

TEST(CloseMask, ClippedWindowsNearTheBorder) {
  struct Case {
    const char* what;
    cv::Rect white;
    cv::Rect expected;
  };
  const int size = 40;
  const int last = size - 1;
  const Case cases[] = {
      {"top-left corner pixel", {0, 0, 1, 1}, {0, 0, 2, 2}},
      {"pixel in column 2", {2, 20, 1, 1}, {0, 21, 4, 1}},
      {"pixel in column 3", {3, 20, 1, 1}, {4, 21, 1, 1}},
      {"pixel in row 2", {20, 2, 1, 1}, {21, 0, 1, 4}},
      // Right edges 3 and 4 columns before the last column.
      {"block reaching last-3", {20, 15, last - 3 - 20 + 1, 5}, {21, 16, last - 21 + 1, 5}},
      {"block reaching last-4", {20, 15, last - 4 - 20 + 1, 5}, {21, 16, last - 4 - 20 + 1, 5}},
      {"block reaching bottom-3", {15, 20, 5, last - 3 - 20 + 1}, {16, 21, 5, last - 21 + 1}},
  };
  for (const Case& c : cases) {
    const cv::Mat mask = with_white(black(size, size), {c.white});
    EXPECT_TRUE(same_pixels(close_mask(mask, 1), with_white(black(size, size), {c.expected})))
        << c.what;
  }
}

TEST(CloseMask, CountsBelowOneActAsOne) {
  const cv::Mat mask = sprinkled(50, 60, 7);
  const cv::Mat once = close_mask(mask, 1);
  ASSERT_FALSE(same_pixels(once, close_mask(mask, 2))) << "the mask must tell the counts apart";
  for (const int n : {0, -3, -2147483647 - 1})
    EXPECT_TRUE(same_pixels(close_mask(mask, n), once)) << n;
}

TEST(CloseMask, EqualsOneClosingWithTheWideWindow) {
  // n passes of the 6 x 6 window equal one pass of a (5n + 1)-square anchored at (3n, 3n).
  for (const int n : {1, 2, 3, 4}) {
    const cv::Mat mask = sprinkled(120, 140, 100 + n, 0.4);
    const cv::Mat wide = cv::Mat::ones(5 * n + 1, 5 * n + 1, CV_8U);
    const cv::Point anchor(3 * n, 3 * n);
    cv::Mat dilated, expected;
    cv::dilate(mask, dilated, wide, anchor);
    cv::erode(dilated, expected, wide, anchor);
    EXPECT_TRUE(same_pixels(close_mask(mask, n), expected)) << "n " << n;
    EXPECT_FALSE(same_pixels(close_mask(mask, n + 1), expected))
        << "the mask must tell n from n + 1";
  }
}

TEST(CloseMask, UniformMasksAreUnchanged) {
  for (const int n : {1, 2, 5}) {
    const cv::Mat white(30, 25, CV_8U, cv::Scalar(255));
    EXPECT_TRUE(same_pixels(close_mask(white, n), white)) << n;
    EXPECT_TRUE(same_pixels(close_mask(black(30, 25), n), black(30, 25))) << n;
  }
}

TEST(CloseMask, HugeCountGivesTheSaturatedResult) {
  // Repeated dilation of any white pixel fills the image; erosion then cannot take it back.
  const cv::Mat mask = with_white(black(20, 30), {cv::Rect(9, 4, 1, 1)});
  const cv::Mat white(20, 30, CV_8U, cv::Scalar(255));
  EXPECT_TRUE(same_pixels(close_mask(mask, 2147483647), white));
  EXPECT_TRUE(same_pixels(close_mask(black(20, 30), 2147483647), black(20, 30)));
}

TEST(CloseMask, LeavesItsInputAlone) {
  const cv::Mat mask = sprinkled(20, 20, 3);
  const cv::Mat copy = mask.clone();
  close_mask(mask, 2);
  EXPECT_TRUE(same_pixels(mask, copy));
}

TEST(OtsuMask, SeparatesBrightFromDarkUsingBlueGreenRedWeights) {
  // Red weighs 0.299 and blue 0.114: pure red (grey 76) is the bright class against pure blue
  // (grey 29). Reading the channels in red-green-blue order would swap the two.
  cv::Mat img(10, 12, CV_8UC3, cv::Scalar(255, 0, 0));
  img(cv::Rect(3, 2, 5, 4)).setTo(cv::Scalar(0, 0, 255));
  const cv::Mat mask = otsu_mask(img);
  ASSERT_EQ(mask.type(), CV_8UC1);
  EXPECT_TRUE(same_pixels(mask, with_white(black(10, 12), {cv::Rect(3, 2, 5, 4)})));
}

TEST(OtsuMask, ThresholdLiesBetweenTwoGreyClusters) {
  cv::Mat img(16, 16, CV_8UC3);
  cv::Mat expected = black(16, 16);
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      const bool bright = (x * 3 + y * 5) % 7 < 3;
      const int level = (bright ? 180 : 40) + (x + y) % 11;  // two spread clusters
      img.at<cv::Vec3b>(y, x) = cv::Vec3b(level, level, level);
      if (bright) expected.at<uchar>(y, x) = 255;
    }
  }
  EXPECT_TRUE(same_pixels(otsu_mask(img), expected));
}

TEST(Masks, BothMasksHoldOnlyBlackAndWhite) {
  cv::Mat img(40, 50, CV_8UC3);
  cv::RNG rng(2024);
  rng.fill(img, cv::RNG::UNIFORM, 0, 256);
  const cv::Mat original = img.clone();
  for (const int n : {1, 3}) {
    const cv::Mat raw = otsu_mask(img);
    const cv::Mat closed = close_mask(raw, n);
    ASSERT_EQ(raw.type(), CV_8UC1);
    ASSERT_EQ(closed.type(), CV_8UC1);
    EXPECT_EQ(raw.size(), img.size());
    EXPECT_EQ(closed.size(), img.size());
    EXPECT_TRUE(only_black_and_white(raw));
    EXPECT_TRUE(only_black_and_white(closed));
    EXPECT_FALSE(same_pixels(closed, raw)) << "closing must do something here";

    // The two masks are separate images: later stages may draw on or rotate one of them.
    const cv::Mat raw_before = raw.clone();
    cv::Mat drawn_on = closed;
    drawn_on.setTo(0);
    EXPECT_TRUE(same_pixels(raw, raw_before));
  }
  EXPECT_TRUE(same_pixels(img, original)) << "the input must not change";
}

TEST(Masks, EmptyImageGivesEmptyMasks) {
  EXPECT_TRUE(otsu_mask(cv::Mat()).empty());
  EXPECT_TRUE(close_mask(cv::Mat(), 2).empty());
}

}  // namespace
}  // namespace cw::condition

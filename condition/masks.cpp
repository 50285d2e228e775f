#include "condition/masks.h"

#include <opencv2/imgproc.hpp>

namespace cw::condition {
namespace {

enum class Morph { kDilate, kErode };

bool same_pixels(const cv::Mat& a, const cv::Mat& b) { return cv::norm(a, b, cv::NORM_INF) == 0.0; }

// Applies one operation `times` times. Each pass depends on its input image alone, so once a pass
// changes nothing every further pass would change nothing either; stopping there keeps a huge
// iteration count from running for hours without altering the result.
cv::Mat repeat(const cv::Mat& start, Morph op, int times, const cv::Mat& kernel) {
  cv::Mat current = start;
  for (int i = 0; i < times; ++i) {
    cv::Mat next;
    if (op == Morph::kDilate) {
      cv::dilate(current, next, kernel);
    } else {
      cv::erode(current, next, kernel);
    }
    const bool stable = same_pixels(next, current);
    current = next;
    if (stable) break;
  }
  return current;
}

}  // namespace

cv::Mat otsu_mask(const cv::Mat& bgr) {
  if (bgr.empty()) return cv::Mat();
  cv::Mat grey;
  cv::cvtColor(bgr, grey, cv::COLOR_BGR2GRAY);
  cv::Mat mask;
  cv::threshold(grey, mask, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
  return mask;
}

cv::Mat close_mask(const cv::Mat& otsu, int num_morpho_iter) {
  if (otsu.empty()) return cv::Mat();
  const int n = num_morpho_iter < 1 ? 1 : num_morpho_iter;
  const cv::Mat kernel = cv::Mat::ones(6, 6, CV_8U);
  // The first dilation always writes a fresh image, so the result never aliases the input.
  const cv::Mat dilated = repeat(otsu, Morph::kDilate, n, kernel);
  return repeat(dilated, Morph::kErode, n, kernel);
}

}  // namespace cw::condition

#include "condition/colour_suppression.h"

#include <cstdint>
#include <stdexcept>

#include <opencv2/imgproc.hpp>

namespace cw::condition {
namespace {

// Per-channel mean in blue-green-red order; the sums are exact in 64 bits for any photo size
// (a 12-megapixel white channel already exceeds 32 bits).
cv::Vec3b mean_colour(const cv::Mat& bgr) {
  std::int64_t sum[3] = {0, 0, 0};
  for (int y = 0; y < bgr.rows; ++y) {
    const cv::Vec3b* row = bgr.ptr<cv::Vec3b>(y);
    for (int x = 0; x < bgr.cols; ++x) {
      for (int c = 0; c < 3; ++c) sum[c] += row[x][c];
    }
  }
  const std::int64_t count = static_cast<std::int64_t>(bgr.rows) * bgr.cols;
  cv::Vec3b mean;
  // Sums are non-negative, so the integer quotient is the real mean with its fraction dropped.
  for (int c = 0; c < 3; ++c) mean[c] = static_cast<uchar>(sum[c] / count);
  return mean;
}

}  // namespace

cv::Mat hsv(const cv::Mat& bgr, double s_thresh) {
  if (bgr.empty()) return bgr.clone();
  if (bgr.type() != CV_8UC3) throw std::invalid_argument("hsv expects an 8-bit, 3-channel image");

  cv::Mat converted;
  cv::cvtColor(bgr, converted, cv::COLOR_BGR2HSV);
  const cv::Vec3b mean = mean_colour(bgr);

  cv::Mat out = bgr.clone();
  for (int y = 0; y < out.rows; ++y) {
    const cv::Vec3b* hsv_row = converted.ptr<cv::Vec3b>(y);
    cv::Vec3b* out_row = out.ptr<cv::Vec3b>(y);
    for (int x = 0; x < out.cols; ++x) {
      // Compared as reals: rounding or saturating the threshold to 8 bits would move the limit.
      if (static_cast<double>(hsv_row[x][1]) > s_thresh) out_row[x] = mean;
    }
  }
  return out;
}

}  // namespace cw::condition

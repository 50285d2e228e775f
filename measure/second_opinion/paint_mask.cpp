#include "measure/second_opinion/paint_mask.h"

#include <array>
#include <cstdint>
#include <stdexcept>

#include <opencv2/imgproc.hpp>

namespace cw::measure {

LevelCounts level_counts(const cv::Mat& grey) {
  if (grey.empty() || grey.type() != CV_8UC1) {
    throw std::invalid_argument("level_at_share needs a CV_8UC1 image");
  }
  LevelCounts histogram{};
  for (int r = 0; r < grey.rows; ++r) {
    const std::uint8_t* p = grey.ptr<std::uint8_t>(r);
    for (int c = 0; c < grey.cols; ++c) ++histogram[p[c]];
  }
  return histogram;
}

int level_at_share(const LevelCounts& counts, double share) {
  if (!(share >= 0.0 && share <= 1.0)) throw std::invalid_argument("share must be 0 to 1");
  std::uint64_t total = 0;
  for (const std::uint64_t n : counts) total += n;
  const double wanted = share * static_cast<double>(total);
  std::uint64_t at_or_below = 0;
  for (int v = 0; v < 256; ++v) {
    at_or_below += counts[static_cast<std::size_t>(v)];
    if (at_or_below > 0 && static_cast<double>(at_or_below) >= wanted) return v;
  }
  return 255;
}

int level_at_share(const cv::Mat& grey, double share) {
  if (!(share >= 0.0 && share <= 1.0)) throw std::invalid_argument("share must be 0 to 1");
  return level_at_share(level_counts(grey), share);
}

cv::Mat paint_mask(const cv::Mat& contrast, int threshold) {
  cv::Mat mask;
  cv::threshold(contrast, mask, threshold, 255, cv::THRESH_BINARY);
  const cv::Mat square = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3));
  cv::morphologyEx(mask, mask, cv::MORPH_OPEN, square);
  return mask;
}

}  // namespace cw::measure

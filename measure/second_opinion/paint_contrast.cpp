#include "measure/second_opinion/paint_contrast.h"

#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>

namespace cw::measure {
namespace {

// The odd box side of the road level for a working image whose longer side is `side`.
int background_box(int side, double share) {
  const double want = std::clamp(static_cast<double>(side) * share, 3.0, 4095.0);
  int box = static_cast<int>(want);
  if (box % 2 == 0) ++box;
  return box;
}

}  // namespace

double working_scale(cv::Size photo, const PaintContrastRules& rules) {
  const int longer = std::max(photo.width, photo.height);
  if (longer <= rules.working_side || longer <= 0) return 1.0;
  return static_cast<double>(rules.working_side) / static_cast<double>(longer);
}

cv::Mat working_luminance(const cv::Mat& photo_bgr, const PaintContrastRules& rules) {
  if (photo_bgr.empty() || photo_bgr.type() != CV_8UC3) return cv::Mat();
  cv::Mat grey;
  cv::cvtColor(photo_bgr, grey, cv::COLOR_BGR2GRAY);
  const double scale = working_scale(photo_bgr.size(), rules);
  if (scale >= 1.0) return grey;
  const cv::Size size(std::max(1, static_cast<int>(std::lround(photo_bgr.cols * scale))),
                      std::max(1, static_cast<int>(std::lround(photo_bgr.rows * scale))));
  cv::Mat out;
  cv::resize(grey, out, size, 0, 0, cv::INTER_AREA);
  return out;
}

cv::Mat paint_mask(const cv::Mat& luminance, const PaintContrastRules& rules) {
  cv::Mat out(luminance.size(), CV_8UC1, cv::Scalar(0));
  if (luminance.empty() || luminance.type() != CV_8UC1) return out;
  // Sums of whole grey levels and their squares: exact in doubles, so the result is the same
  // however the work is split.
  cv::Mat sum;
  cv::Mat sum_sq;
  cv::integral(luminance, sum, sum_sq, CV_64F, CV_64F);
  const int half =
      background_box(std::max(luminance.cols, luminance.rows), rules.background_share) / 2;
  for (int y = 0; y < luminance.rows; ++y) {
    const int y0 = std::max(0, y - half);
    const int y1 = std::min(luminance.rows, y + half + 1);
    const unsigned char* l = luminance.ptr<unsigned char>(y);
    unsigned char* o = out.ptr<unsigned char>(y);
    for (int x = 0; x < luminance.cols; ++x) {
      const int x0 = std::max(0, x - half);
      const int x1 = std::min(luminance.cols, x + half + 1);
      const double n = static_cast<double>((y1 - y0) * (x1 - x0));
      const double s = sum.at<double>(y1, x1) - sum.at<double>(y0, x1) - sum.at<double>(y1, x0) +
                       sum.at<double>(y0, x0);
      const double q = sum_sq.at<double>(y1, x1) - sum_sq.at<double>(y0, x1) -
                       sum_sq.at<double>(y1, x0) + sum_sq.at<double>(y0, x0);
      const double mean = s / n;
      const double var = std::max(0.0, q / n - mean * mean);
      const double need = std::max(rules.min_contrast, rules.std_share * std::sqrt(var));
      if (static_cast<double>(l[x]) - mean > need) o[x] = 255;
    }
  }
  return out;
}

}  // namespace cw::measure

#include "condition/gamma.h"

#include <cmath>
#include <stdexcept>

#include <opencv2/core.hpp>

#include "common/numeric.h"

namespace cw::condition {

cv::Mat gamma_table(double gamma) {
  // Written so that NaN is refused too: with 0 the exponent does not exist, and with a negative
  // value level 0 maps to infinity and the other levels leave the 8-bit range.
  if (!(gamma > 0.0)) throw std::invalid_argument("gamma must be positive");
  const double e = 1.0 / gamma;
  cv::Mat table(1, 256, CV_8U);
  for (int i = 0; i < 256; ++i) {
    // The order of the three operations is fixed so that every entry is reproducible to the bit.
    const double fraction = i / 255.0;
    const double powered = std::pow(fraction, e);
    const double level = powered * 255.0;
    table.at<uchar>(0, i) = static_cast<uchar>(truncate_to_int(level));
  }
  return table;
}

cv::Mat apply_gamma(const cv::Mat& bgr, const cv::Mat& table) {
  cv::Mat out;
  cv::LUT(bgr, table, out);
  return out;
}

}  // namespace cw::condition

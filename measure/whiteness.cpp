#include "measure/whiteness.h"

#include <algorithm>

#include <opencv2/imgproc.hpp>

namespace cw::measure {

cv::Mat half_whiteness(const cv::Mat& bgr) {
  if (bgr.empty() || bgr.type() != CV_8UC3 || bgr.cols < 2 || bgr.rows < 2) return cv::Mat();
  const int cols = bgr.cols / 2, rows = bgr.rows / 2;
  cv::Mat least(rows, cols, CV_8UC1);
  for (int r = 0; r < rows; ++r) {
    const cv::Vec3b* top = bgr.ptr<cv::Vec3b>(2 * r);
    const cv::Vec3b* bottom = bgr.ptr<cv::Vec3b>(2 * r + 1);
    std::uint8_t* out = least.ptr<std::uint8_t>(r);
    for (int c = 0; c < cols; ++c) {
      int smallest = 4 * 255;
      for (int ch = 0; ch < 3; ++ch) {
        // 2 * c + 1 is a column of the image: an int holds it.
        const int sum =  // NOLINTNEXTLINE(bugprone-implicit-widening-of-multiplication-result)
            top[2 * c][ch] + top[2 * c + 1][ch] + bottom[2 * c][ch] + bottom[2 * c + 1][ch];
        smallest = std::min(smallest, sum);
      }
      out[c] = static_cast<std::uint8_t>((smallest + 2) / 4);
    }
  }
  // Integer kernel arithmetic: the same bytes on any number of threads.
  cv::Mat blurred;
  cv::GaussianBlur(least, blurred, cv::Size(3, 3), 0.0, 0.0, cv::BORDER_REPLICATE);
  return blurred;
}

}  // namespace cw::measure

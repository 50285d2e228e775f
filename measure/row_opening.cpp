#include "measure/row_opening.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace cw::measure {
namespace {

// The van Herk / Gil-Werman scheme: the row, padded with a neutral value, is cut into blocks of
// `width`; every window of `width` is the suffix of one block and the prefix of the next, so each
// output needs one comparison of two running extrema.
template <typename Pick>
cv::Mat row_extremum(const cv::Mat& grey, int width, std::uint8_t neutral, Pick pick) {
  if (grey.type() != CV_8UC1) throw std::invalid_argument("row morphology needs CV_8UC1");
  if (width < 1) throw std::invalid_argument("row morphology needs a width of at least 1");
  cv::Mat out(grey.size(), CV_8UC1);
  const int n = grey.cols;
  const int anchor = width / 2;
  const std::size_t padded = static_cast<std::size_t>(n) + static_cast<std::size_t>(width) - 1;
  std::vector<std::uint8_t> p(padded), prefix(padded), suffix(padded);
  for (int r = 0; r < grey.rows; ++r) {
    const std::uint8_t* in = grey.ptr<std::uint8_t>(r);
    // p[j] holds column j - anchor, so that the window of column x is p[x .. x + width - 1].
    for (std::size_t j = 0; j < padded; ++j) {
      const long long x = static_cast<long long>(j) - anchor;
      p[j] = (x >= 0 && x < n) ? in[x] : neutral;
    }
    for (std::size_t j = 0; j < padded; ++j) {
      prefix[j] = (j % static_cast<std::size_t>(width) == 0) ? p[j] : pick(prefix[j - 1], p[j]);
    }
    for (std::size_t j = padded; j-- > 0;) {
      const bool block_end = j + 1 == padded || (j + 1) % static_cast<std::size_t>(width) == 0;
      suffix[j] = block_end ? p[j] : pick(suffix[j + 1], p[j]);
    }
    std::uint8_t* o = out.ptr<std::uint8_t>(r);
    for (int x = 0; x < n; ++x) {
      const std::size_t first = static_cast<std::size_t>(x);
      o[x] = pick(suffix[first], prefix[first + static_cast<std::size_t>(width) - 1]);
    }
  }
  return out;
}

std::uint8_t smaller(std::uint8_t a, std::uint8_t b) { return std::min(a, b); }
std::uint8_t larger(std::uint8_t a, std::uint8_t b) { return std::max(a, b); }

}  // namespace

cv::Mat row_erode(const cv::Mat& grey, int width) {
  return row_extremum(grey, width, 255, smaller);
}

cv::Mat row_dilate(const cv::Mat& grey, int width) { return row_extremum(grey, width, 0, larger); }

cv::Mat row_contrast(const cv::Mat& grey, int width) {
  const cv::Mat opened = row_dilate(row_erode(grey, width), width);
  cv::Mat out(grey.size(), CV_8UC1);
  for (int r = 0; r < grey.rows; ++r) {
    const std::uint8_t* g = grey.ptr<std::uint8_t>(r);
    const std::uint8_t* o = opened.ptr<std::uint8_t>(r);
    std::uint8_t* c = out.ptr<std::uint8_t>(r);
    for (int x = 0; x < grey.cols; ++x) {
      // The floor of 20 keeps the noise of nearly black areas from looking like paint.
      const int d = std::max<int>(o[x], 20);
      const int q = (100 * (g[x] - o[x]) + d / 2) / d;
      c[x] = static_cast<std::uint8_t>(std::min(q, 255));
    }
  }
  return out;
}

}  // namespace cw::measure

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
  const std::size_t n = static_cast<std::size_t>(grey.cols);
  const std::size_t w = static_cast<std::size_t>(width);
  const std::size_t anchor = w / 2;
  const std::size_t padded = n + w - 1;
  // p[j] holds column j - anchor, so that the window of column x is p[x .. x + width - 1].
  std::vector<std::uint8_t> p(padded, neutral), prefix(padded), suffix(padded);
  for (int r = 0; r < grey.rows; ++r) {
    const std::uint8_t* in = grey.ptr<std::uint8_t>(r);
    std::copy(in, in + n, p.begin() + static_cast<std::ptrdiff_t>(anchor));
    for (std::size_t block = 0; block < padded; block += w) {
      const std::size_t end = std::min(block + w, padded);
      std::uint8_t running = p[block];
      prefix[block] = running;
      for (std::size_t j = block + 1; j < end; ++j) prefix[j] = running = pick(running, p[j]);
      running = p[end - 1];
      suffix[end - 1] = running;
      for (std::size_t j = end - 1; j-- > block;) suffix[j] = running = pick(running, p[j]);
    }
    std::uint8_t* o = out.ptr<std::uint8_t>(r);
    for (std::size_t x = 0; x < n; ++x) o[x] = pick(suffix[x], prefix[x + w - 1]);
  }
  return out;
}

struct Smaller {
  std::uint8_t operator()(std::uint8_t a, std::uint8_t b) const { return a < b ? a : b; }
};
struct Larger {
  std::uint8_t operator()(std::uint8_t a, std::uint8_t b) const { return a > b ? a : b; }
};

}  // namespace

cv::Mat row_erode(const cv::Mat& grey, int width) {
  return row_extremum(grey, width, 255, Smaller());
}

cv::Mat row_dilate(const cv::Mat& grey, int width) {
  return row_extremum(grey, width, 0, Larger());
}

cv::Mat row_contrast(const cv::Mat& grey, int width) {
  // Every pair of levels answered once: the opening never exceeds the level it opens.
  static const std::vector<std::uint8_t> table = [] {
    std::vector<std::uint8_t> t(std::size_t{256} * 256, 0);
    for (int o = 0; o < 256; ++o) {
      // The floor of 20 keeps the noise of nearly black areas from looking like paint.
      const int d = std::max(o, 20);
      for (int g = o; g < 256; ++g) {
        t[static_cast<std::size_t>(o) * 256 + static_cast<std::size_t>(g)] =
            static_cast<std::uint8_t>(std::min((100 * (g - o) + d / 2) / d, 255));
      }
    }
    return t;
  }();
  const cv::Mat opened = row_dilate(row_erode(grey, width), width);
  cv::Mat out(grey.size(), CV_8UC1);
  for (int r = 0; r < grey.rows; ++r) {
    const std::uint8_t* g = grey.ptr<std::uint8_t>(r);
    const std::uint8_t* o = opened.ptr<std::uint8_t>(r);
    std::uint8_t* c = out.ptr<std::uint8_t>(r);
    for (int x = 0; x < grey.cols; ++x) c[x] = table[static_cast<std::size_t>(o[x]) * 256 + g[x]];
  }
  return out;
}

}  // namespace cw::measure

#include "tests/support/images.h"

namespace cw::test_support {

bool same_pixels(const cv::Mat& a, const cv::Mat& b) {
  if (a.size() != b.size() || a.type() != b.type()) return false;
  if (a.empty()) return true;
  const cv::Mat differs = a != b;
  return cv::countNonZero(differs.reshape(1)) == 0;
}

}  // namespace cw::test_support

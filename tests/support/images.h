#pragma once
// Images compared exactly, as the outputs are.

#include <opencv2/core.hpp>

namespace cw::test_support {

// True when `a` and `b` have the same size, the same type and the same value in every channel of
// every pixel; two empty images are the same.
bool same_pixels(const cv::Mat& a, const cv::Mat& b);

}  // namespace cw::test_support

#pragma once
// How white each place of the stretched window is, at half resolution: the second count's input.

#include <opencv2/core.hpp>

namespace cw::measure {

// The whiteness of a CV_8UC3 image at half its size (cols / 2 by rows / 2, halves rounded down):
// each channel averaged over the 2 x 2 block (sum + 2) / 4, the smallest of the three kept, then
// blurred with the 3 x 3 binomial kernel. The smallest channel is bright only where all three are,
// so red or green surfacing, yellow lines and blue signs stay dark while white paint stays bright.
// Returns CV_8UC1; an empty matrix when the image is not CV_8UC3 or has fewer than 2 columns or
// rows.
cv::Mat half_whiteness(const cv::Mat& bgr);

}  // namespace cw::measure

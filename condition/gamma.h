#pragma once
// Tone correction of the stretched crop: a 256-entry gamma table applied to every channel.

#include <opencv2/core.hpp>

namespace cw::condition {

// The gamma table: a 1 x 256 CV_8U row whose entry i is 255 * (i / 255)^(1 / gamma), truncated
// toward zero. For every positive gamma entry 0 is 0 and entry 255 is 255; a gamma above 1
// brightens the mid-tones, below 1 darkens them. A gamma that is not positive (or NaN) has no
// such table and throws std::invalid_argument.
cv::Mat gamma_table(double gamma);

// Maps each channel of every pixel of an 8-bit image through `table` (as made by gamma_table):
// output level = table[input level]. Returns a new image of the input's size and type.
cv::Mat apply_gamma(const cv::Mat& bgr, const cv::Mat& table);

}  // namespace cw::condition

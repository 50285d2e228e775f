#pragma once
// Colour suppression: strongly saturated pixels take the mean colour of the whole image.

#include <opencv2/core.hpp>

namespace cw::condition {

// The name is the one the system has always used, though no HSV image comes back: `hsv` returns
// the colour-suppressed image, still in BGR. It is a copy of `bgr` (CV_8UC3, blue-green-red) in
// which every pixel whose saturation S (OpenCV COLOR_BGR2HSV, 0..255) is strictly greater than
// `s_thresh` is set to the image's mean colour. The mean of each channel is taken over the
// unchanged image and is the integer quotient of the channel's sum by the pixel count.
// `s_thresh` is compared exactly as given: 255 or more replaces nothing, below 0 replaces every
// pixel, NaN replaces nothing. The input is not changed; an empty image comes back as an empty
// copy. Any other type throws std::invalid_argument.
cv::Mat hsv(const cv::Mat& bgr, double s_thresh);

}  // namespace cw::condition

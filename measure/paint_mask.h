#pragma once
// The paint of the second count: what stands out from its background by a share of the brightest
// marks, never by one level fixed for every photo.

#include <opencv2/core.hpp>

namespace cw::measure {

// The smallest level v of a CV_8UC1 image such that at least `share` (0 to 1) of its pixels are
// at or below v: 255 for a share of 1, the darkest level for a share of 0. Throws
// std::invalid_argument for an empty image, another type or a share outside 0 to 1.
int level_at_share(const cv::Mat& grey, double share);

// 255 where the CV_8UC1 image is above `threshold`, 0 elsewhere, then opened with a 3 x 3 square
// so that specks of one or two pixels go while every stripe keeps its shape.
cv::Mat paint_mask(const cv::Mat& contrast, int threshold);

}  // namespace cw::measure

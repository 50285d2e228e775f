#pragma once
// The paint of the second count: what stands out from its background by a share of the brightest
// marks, never by one level fixed for every photo.

#include <array>
#include <cstdint>

#include <opencv2/core.hpp>

namespace cw::measure {

// The smallest level v of a CV_8UC1 image such that at least `share` (0 to 1) of its pixels are
// at or below v: 255 for a share of 1, the darkest level for a share of 0. Throws
// std::invalid_argument for an empty image, another type or a share outside 0 to 1.
int level_at_share(const cv::Mat& grey, double share);

// The pixels of a CV_8UC1 image at each level, and level_at_share from them, so that several
// shares of one image need one pass over it.
using LevelCounts = std::array<std::uint64_t, 256>;
LevelCounts level_counts(const cv::Mat& grey);
int level_at_share(const LevelCounts& counts, double share);

// 255 where the CV_8UC1 image is above `threshold`, 0 elsewhere, then opened with a 3 x 3 square
// so that specks of one or two pixels go while every stripe keeps its shape.
cv::Mat paint_mask(const cv::Mat& contrast, int threshold);

}  // namespace cw::measure

#pragma once
// Grey-level morphology along rows with a flat horizontal segment, in time independent of its
// length: the background under the stripes of the second count.

#include <opencv2/core.hpp>

namespace cw::measure {

// The smallest (row_erode) or largest (row_dilate) value of each pixel's row neighbourhood of
// `width` pixels, columns x - width / 2 to x - width / 2 + width - 1, the part outside the image
// ignored: byte for byte what cv::erode and cv::dilate give with a width x 1 rectangle and their
// default anchor and border. CV_8UC1 in and out; `width` at least 1.
cv::Mat row_erode(const cv::Mat& grey, int width);
cv::Mat row_dilate(const cv::Mat& grey, int width);

// How much brighter each pixel is than its row background, the opening (row_dilate of
// row_erode) with a segment of `width`, relative to that background: round(100 * (g - o) / d)
// with d = max(o, 20), at most 255, in exact integer arithmetic. Marks narrower than `width`
// stand out; wider areas and slow shading drop to 0; and since a shadow darkens paint and road
// alike, shadowed paint keeps the contrast of lit paint.
cv::Mat row_contrast(const cv::Mat& grey, int width);

}  // namespace cw::measure

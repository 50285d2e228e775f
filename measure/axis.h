#pragma once
// The crossing axis: the principal direction of the closed mask's white pixels, run to the border.

#include <cstdint>
#include <optional>

#include <opencv2/core.hpp>

#include "measure/axis_segment.h"

namespace cw::measure {

// Centroid and population covariance [[a, b], [b, d]] of a set of pixels, in pixels (x = column,
// y = row): a is the variance of x, d that of y, b their covariance.
struct PixelMoments {
  cv::Point2d center;
  double a = 0.0;
  double b = 0.0;
  double d = 0.0;
  std::int64_t pixels = 0;  // the white pixels the moments are taken over
};

// Moments of the pixels equal to 255 in a CV_8UC1 mask, from exact 64-bit sums: cx = Sx / N,
// a = Sxx / N - cx * cx, and so on (divisor N, not N - 1). std::nullopt when no pixel is white.
// Throws std::invalid_argument for another image type and std::length_error for a mask so large
// that the sums could leave 64 bits.
std::optional<PixelMoments> pixel_moments(const cv::Mat& mask);

// The unit eigenvector of [[a, b], [b, d]] that lies within 45 degrees of the x axis: (1, 0) when b
// is 0 or negligible against the variances, otherwise (z, b) / sqrt(z * z + b * b) with
// p = (a - d) / 2, s = sqrt(p * p + b * b) and z = p + s (p >= 0) or p - s (p < 0).
cv::Vec2d principal_unit_vector(double a, double b, double d);

// The points where the line through `center` with direction (dx, dy) meets the border of an image
// of `size`, truncated toward zero: vec1 on the side of column 0 (on the left edge, or on the top
// or bottom row when the line leaves through them), vec2 on the side of column width - 1. `center`
// must lie inside the image and the direction within 45 degrees of the x axis.
AxisSegment border_points(cv::Point2d center, cv::Vec2d direction, cv::Size size);

// The crossing axis of a closed mask (CV_8UC1, white = 255): moments, principal direction, the step
// of 100 pixels along it, and the border points. std::nullopt when the mask has no white pixel, as
// the axis is then undefined. The mask is only read.
std::optional<AxisSegment> PCA(const cv::Mat& closed_mask);

// The axis together with the moments it was found from, for whoever reports what the axis rests
// on; the segment is exactly PCA's.
struct AxisFit {
  PixelMoments moments;
  AxisSegment segment;
};
std::optional<AxisFit> fit_axis(const cv::Mat& closed_mask);

// Draws the axis onto a diagnostic image (3 channels, blue-green-red): a green line, 50 pixels
// thick, from vec1 to vec2.
void draw_axis(cv::Mat& bgr_image, const AxisSegment& seg);

}  // namespace cw::measure

#include "measure/axis.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>

#include <opencv2/imgproc.hpp>

#include "common/numeric.h"

namespace cw::measure {

namespace {

// 2^-52, the relative size below which the covariance counts as zero.
constexpr double kNegligible = 0x1p-52;

// Length of the step from the centroid along the unit vector, in pixels.
constexpr double kStep = 100.0;

// Column at which the line through `center` with direction (dx, dy) meets row `row`.
double column_at_row(double row, cv::Point2d center, double dx, double dy) {
  return ((row - center.y) * dx) / nonzero_divisor(dy) + center.x;
}

}  // namespace

std::optional<PixelMoments> pixel_moments(const cv::Mat& mask) {
  if (mask.type() != CV_8UC1) throw std::invalid_argument("the mask must be CV_8UC1");
  // Every sum is at most N * (largest coordinate)^2; refuse sizes where that could overflow.
  const double largest = static_cast<double>(std::max(mask.cols, mask.rows));
  if (static_cast<double>(mask.rows) * static_cast<double>(mask.cols) * largest * largest >
      9.0e18) {
    throw std::length_error("mask too large for exact 64-bit moments");
  }
  std::int64_t n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0, syy = 0;
  for (int y = 0; y < mask.rows; ++y) {
    const unsigned char* row = mask.ptr<unsigned char>(y);
    for (int x = 0; x < mask.cols; ++x) {
      if (row[x] != 255) continue;
      const std::int64_t xi = x;
      const std::int64_t yi = y;
      ++n;
      sx += xi;
      sy += yi;
      sxx += xi * xi;
      sxy += xi * yi;
      syy += yi * yi;
    }
  }
  if (n == 0) return std::nullopt;
  const double count = static_cast<double>(n);
  PixelMoments m;
  m.center.x = static_cast<double>(sx) / count;
  m.center.y = static_cast<double>(sy) / count;
  const double mean_xx = static_cast<double>(sxx) / count;
  const double mean_xy = static_cast<double>(sxy) / count;
  const double mean_yy = static_cast<double>(syy) / count;
  const double cxcx = m.center.x * m.center.x;
  const double cxcy = m.center.x * m.center.y;
  const double cycy = m.center.y * m.center.y;
  m.a = mean_xx - cxcx;
  m.b = mean_xy - cxcy;
  m.d = mean_yy - cycy;
  m.pixels = n;
  return m;
}

cv::Vec2d principal_unit_vector(double a, double b, double d) {
  const double p = (a - d) / 2.0;
  const bool small_against_sum = std::fabs(b) <= kNegligible * (std::fabs(a) + std::fabs(d));
  const bool small_against_gap = b * b <= kNegligible * std::fabs(d) * std::fabs(a - d);
  if (b == 0.0 || (small_against_sum && small_against_gap)) return cv::Vec2d(1.0, 0.0);
  const double s = std::sqrt(p * p + b * b);
  // Adding s with the sign of p avoids cancellation and keeps |z| >= |b|, which is what holds the
  // vector within 45 degrees of the x axis.
  const double z = p >= 0.0 ? p + s : p - s;
  const double norm = std::sqrt(z * z + b * b);
  return cv::Vec2d(z / norm, b / norm);
}

AxisSegment border_points(cv::Point2d center, cv::Vec2d direction, cv::Size size) {
  const double dx = direction[0];
  const double dy = direction[1];
  const double w = static_cast<double>(size.width);
  const double h = static_cast<double>(size.height);
  const double row_divisor = nonzero_divisor(dx);
  const double y1_start = (dy * (0.0 - center.x)) / row_divisor + center.y;
  const double y1_end = (dy * ((w - 1.0) - center.x)) / row_divisor + center.y;

  AxisSegment seg;
  if (y1_start < 0.0) {
    seg.vec1 = cv::Point(truncate_to_int(column_at_row(0.0, center, dx, dy)), 0);
  } else if (y1_start >= h) {
    seg.vec1 = cv::Point(truncate_to_int(column_at_row(h - 1.0, center, dx, dy)), size.height - 1);
  } else {
    seg.vec1 = cv::Point(0, truncate_to_int(y1_start));
  }
  if (y1_end < 0.0) {
    seg.vec2 = cv::Point(truncate_to_int(column_at_row(0.0, center, dx, dy)), 0);
  } else if (y1_end >= h) {
    seg.vec2 = cv::Point(truncate_to_int(column_at_row(h - 1.0, center, dx, dy)), size.height - 1);
  } else {
    seg.vec2 = cv::Point(size.width - 1, truncate_to_int(y1_end));
  }
  return seg;
}

std::optional<AxisFit> fit_axis(const cv::Mat& closed_mask) {
  const std::optional<PixelMoments> m = pixel_moments(closed_mask);
  if (!m) return std::nullopt;
  const cv::Vec2d unit = principal_unit_vector(m->a, m->b, m->d);
  // The direction is taken from the rounded point 100 pixels along the unit vector, not from the
  // unit vector itself; the rounding of that point is part of the result.
  const double tip_x = kStep * unit[0] + m->center.x;
  const double tip_y = kStep * unit[1] + m->center.y;
  const cv::Vec2d direction(tip_x - m->center.x, tip_y - m->center.y);
  return AxisFit{*m, border_points(m->center, direction, closed_mask.size())};
}

std::optional<AxisSegment> PCA(const cv::Mat& closed_mask) {
  const std::optional<AxisFit> fit = fit_axis(closed_mask);
  if (!fit) return std::nullopt;
  return fit->segment;
}

void draw_axis(cv::Mat& bgr_image, const AxisSegment& seg) {
  cv::line(bgr_image, seg.vec1, seg.vec2, cv::Scalar(0, 255, 0), 50, cv::LINE_8);
}

}  // namespace cw::measure

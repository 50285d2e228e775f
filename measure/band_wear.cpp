#include "measure/band_wear.h"

#include <cmath>
#include <stdexcept>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "common/numeric.h"
#include "measure/axis_row.h"

namespace cw::measure {

namespace {

std::int64_t add(std::int64_t a, std::int64_t b) {
  std::int64_t r = 0;
  if (__builtin_add_overflow(a, b, &r)) throw std::overflow_error("trim box leaves 64 bits");
  return r;
}

std::int64_t sub(std::int64_t a, std::int64_t b) {
  std::int64_t r = 0;
  if (__builtin_sub_overflow(a, b, &r)) throw std::overflow_error("trim box leaves 64 bits");
  return r;
}

void require_mask(const cv::Mat& mask) {
  if (mask.type() != CV_8UC1 || mask.empty()) {
    throw std::invalid_argument("the mask must be a non-empty CV_8UC1 image");
  }
}

// Axis rows of the columns x_min .. x_max - 1, each checked to lie inside the mask.
std::vector<int> axis_rows(const cv::Mat& mask, const AxisSegment& seg, int x_min, int x_max) {
  require_mask(mask);
  if (x_min > x_max || (x_min < x_max && (x_min < 0 || x_max > mask.cols))) {
    throw std::out_of_range("column range outside the mask");
  }
  std::vector<int> rows;
  rows.reserve(static_cast<std::size_t>(x_max - x_min));
  for (int x = x_min; x < x_max; ++x) {
    const int r = axis_y(seg, x);
    if (r < 0 || r >= mask.rows) throw std::out_of_range("axis outside the mask");
    rows.push_back(r);
  }
  return rows;
}

// White pixels of the axis moved by `offset` rows (negative = up), columns left to right, stopping
// at the first column whose moved row leaves the mask.
int shifted_white_count(const cv::Mat& mask, const std::vector<int>& rows, int x_min, int offset) {
  int region = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const int r = rows[i] + offset;
    if (r < 0 || r > mask.rows - 1) break;
    if (mask.at<unsigned char>(r, x_min + static_cast<int>(i)) == 255) ++region;
  }
  return region;
}

}  // namespace

int region_origin(const cv::Mat& closed_mask, const AxisSegment& seg, int x_min, int x_max) {
  const std::vector<int> rows = axis_rows(closed_mask, seg, x_min, x_max);
  return shifted_white_count(closed_mask, rows, x_min, 0);
}

BandExtent band_extent(const cv::Mat& closed_mask, const AxisSegment& seg, int x_min, int x_max,
                       int y_coordinate, int region_origin, double standard_white) {
  const std::vector<int> rows = axis_rows(closed_mask, seg, x_min, x_max);
  if (y_coordinate < 0 || y_coordinate >= closed_mask.rows) {
    throw std::out_of_range("reference row outside the mask");
  }
  const double enough = static_cast<double>(region_origin) * standard_white;
  BandExtent band{0, closed_mask.rows - 1};
  for (int y = 1; y <= y_coordinate; ++y) {
    if (static_cast<double>(shifted_white_count(closed_mask, rows, x_min, -y)) < enough) {
      band.white_y_min = y_coordinate - y;
      break;
    }
  }
  for (int y = 1; y <= closed_mask.rows - 1 - y_coordinate; ++y) {
    if (static_cast<double>(shifted_white_count(closed_mask, rows, x_min, y)) < enough) {
      band.white_y_max = y_coordinate + y;
      break;
    }
  }
  return band;
}

double theta(const AxisSegment& seg) {
  const double dx = static_cast<double>(static_cast<std::int64_t>(seg.vec2.x) - seg.vec1.x);
  const double dy = static_cast<double>(static_cast<std::int64_t>(seg.vec2.y) - seg.vec1.y);
  return std::atan(dy / nonzero_divisor(dx)) * 180.0 / kPi;
}

cv::Matx22d rotate_x(double deg) {
  const double r = deg * kPi / 180.0;
  return cv::Matx22d(std::cos(r), -std::sin(r), std::sin(r), std::cos(r));
}

cv::Mat rotate_mask(const cv::Mat& raw_mask, double theta_deg) {
  require_mask(raw_mask);
  // Half-pixel centres are exact in float for any image size OpenCV handles in practice.
  const cv::Point2f centre(static_cast<float>(raw_mask.cols / 2.0),
                           static_cast<float>(raw_mask.rows / 2.0));
  const cv::Mat m = cv::getRotationMatrix2D(centre, theta_deg, 1.0);
  cv::Mat dst;
  cv::warpAffine(raw_mask, dst, m, raw_mask.size());
  return dst;
}

Point64 rotate_point(cv::Point p, double theta_deg, cv::Size size) {
  const double cx = size.width / 2.0;
  const double cy = size.height / 2.0;
  const cv::Matx22d rx = rotate_x(-theta_deg);
  const double dx = static_cast<double>(p.x) - cx;
  const double dy = static_cast<double>(p.y) - cy;
  const double qx = rx(0, 0) * dx + rx(0, 1) * dy;
  const double qy = rx(1, 0) * dx + rx(1, 1) * dy;
  return Point64{truncate_toward_zero(qx + cx), truncate_toward_zero(qy + cy)};
}

TrimBox trim_box(Point64 left_rt, Point64 right_rt, int y_coordinate, BandExtent band,
                 cv::Size size) {
  const std::int64_t height = sub(band.white_y_max, band.white_y_min);
  const std::int64_t v_margin =
      truncate_toward_zero(static_cast<double>(floor_div(height, 2)) * 0.4);
  const std::int64_t above = sub(y_coordinate, band.white_y_min);
  const std::int64_t below = sub(band.white_y_max, y_coordinate);
  TrimBox box;
  box.y_min_trim = sub(sub(left_rt.y, above), v_margin);
  box.y_max_trim = add(add(left_rt.y, below), v_margin);
  const std::int64_t span = sub(right_rt.x, left_rt.x);
  const std::int64_t h_margin = truncate_toward_zero(static_cast<double>(floor_div(span, 2)) * 0.2);
  box.x_min_trim = sub(left_rt.x, h_margin);
  box.x_max_trim = add(right_rt.x, h_margin);

  if (box.x_min_trim < 0) box.x_min_trim = 0;
  if (box.x_max_trim >= size.width) box.x_max_trim = size.width - 1;
  if (box.y_min_trim < 0) box.y_min_trim = 0;
  if (box.y_max_trim >= size.height) box.y_max_trim = size.height - 1;
  return box;
}

int count_white(const cv::Mat& dst, const TrimBox& box) {
  require_mask(dst);
  if (box.x_max_trim < 0 || box.y_max_trim < 0) return 0;
  if (box.x_min_trim >= box.x_max_trim || box.y_min_trim >= box.y_max_trim) return 0;
  if (box.x_min_trim < 0 || box.y_min_trim < 0 || box.x_max_trim > dst.cols ||
      box.y_max_trim > dst.rows) {
    throw std::invalid_argument("trim box outside the image");
  }
  const cv::Rect rect(static_cast<int>(box.x_min_trim), static_cast<int>(box.y_min_trim),
                      static_cast<int>(box.x_max_trim - box.x_min_trim),
                      static_cast<int>(box.y_max_trim - box.y_min_trim));
  return cv::countNonZero(dst(rect) == 255);
}

double white_area_gt(double white_width, BandExtent band, int counter) {
  const double band_height =
      static_cast<double>(static_cast<std::int64_t>(band.white_y_max) - band.white_y_min);
  const double gaps = static_cast<double>(static_cast<std::int64_t>(counter) - 1);
  return (white_width * band_height) * gaps;
}

WearRate wear_rate(int white_count, double area) {
  const double k = static_cast<double>(white_count);
  if (k > area) return WearRate::integer_zero();
  return WearRate::percent((1.0 - k / area) * 100.0);
}

WearMeasurement measure_band_and_wear(const cv::Mat& closed_mask, const cv::Mat& raw_mask,
                                      const AxisSegment& seg, const StripeMeasures& m,
                                      double standard_white) {
  require_mask(closed_mask);
  require_mask(raw_mask);
  if (closed_mask.size() != raw_mask.size()) {
    throw std::invalid_argument("the closed and raw masks differ in size");
  }
  WearMeasurement out;
  out.region_origin = region_origin(closed_mask, seg, m.x_min, m.x_max);
  out.band = band_extent(closed_mask, seg, m.x_min, m.x_max, m.y_coordinate, out.region_origin,
                         standard_white);
  // The expected area depends only on the band and the count; when it is 0 there is nothing to
  // compare with, and the rotation need not be made.
  out.expected_white = white_area_gt(m.white_width, out.band, m.counter);
  if (out.expected_white == 0.0) {
    out.result = CountResult::failure(MeasureError::kEmptyBand);
    return out;
  }

  const double theta_deg = theta(seg);
  const cv::Mat dst = rotate_mask(raw_mask, theta_deg);
  const Point64 left_rt = rotate_point(m.left, theta_deg, raw_mask.size());
  const Point64 right_rt = rotate_point(m.right, theta_deg, raw_mask.size());
  const TrimBox box = trim_box(left_rt, right_rt, m.y_coordinate, out.band, raw_mask.size());
  out.white_count = count_white(dst, box);
  out.result = CountResult::success(m.counter, wear_rate(out.white_count, out.expected_white));
  return out;
}

CountResult measure_wear(const cv::Mat& closed_mask, const cv::Mat& raw_mask,
                         const AxisSegment& seg, const StripeMeasures& m, double standard_white) {
  return measure_band_and_wear(closed_mask, raw_mask, seg, m, standard_white).result;
}

}  // namespace cw::measure

#pragma once
// The painted band across the axis, the turned raw mask, the trim box and the wear rate.

#include <cstdint>

#include <opencv2/core.hpp>

#include "measure/axis_segment.h"
#include "measure/count_result.h"
#include "measure/stripe_runs.h"

namespace cw::measure {

// Number of columns x with x_min <= x < x_max (x_max excluded) whose axis pixel
// closed_mask(axis_y(x), x) is 255. Throws std::invalid_argument for another image type and
// std::out_of_range when an axis pixel lies outside the mask.
int region_origin(const cv::Mat& closed_mask, const AxisSegment& seg, int x_min, int x_max);

// Rows where the painted band ends: white_y_min above the axis, white_y_max below it, both inside
// the mask (0 and rows - 1 when the band reaches the edge). The band height is their difference.
struct BandExtent {
  int white_y_min = 0;
  int white_y_max = 0;
};

// Shifts the axis up by offsets 1..y_coordinate and down by 1..rows-1-y_coordinate; each column x
// in [x_min, x_max) is sampled on its own axis row moved by the offset. A column whose shifted row
// leaves the mask ends that offset's column loop (the columns to its right are not counted). The
// first offset whose white count is below region_origin * standard_white ends the band there.
// y_coordinate must be a row of the mask. Throws as region_origin does.
BandExtent band_extent(const cv::Mat& closed_mask, const AxisSegment& seg, int x_min, int x_max,
                       int y_coordinate, int region_origin, double standard_white);

// Angle of the axis in degrees, atan(dy / dx) * 180 / pi with dx = vec2.x - vec1.x and
// dy = vec2.y - vec1.y (0.001 for a zero dx): strictly between -90 and 90, the same for either
// order of the ends.
double theta(const AxisSegment& seg);

// A 2-D rotation, not a rotation about an x axis: the matrix of `deg` degrees, rows
// (cos r, -sin r) and (sin r, cos r), r = deg * pi / 180.
cv::Matx22d rotate_x(double deg);

// The raw mask turned by `theta_deg` degrees about (cols / 2, rows / 2) with OpenCV's rotation
// matrix and warpAffine defaults (bilinear, constant black border), so that an axis at that angle
// runs horizontally. Same size and type as the input; interpolated pixels may lie between 0 and
// 255.
cv::Mat rotate_mask(const cv::Mat& raw_mask, double theta_deg);

// A pixel position (x = column, y = row) that may lie outside the image.
struct Point64 {
  std::int64_t x = 0;
  std::int64_t y = 0;
  bool operator==(const Point64& o) const { return x == o.x && y == o.y; }
};

// Where rotate_mask carries the pixel `p` of an image of `size`: rotate_x(-theta_deg) applied to
// p - centre, the centre added back, each coordinate truncated toward zero.
Point64 rotate_point(cv::Point p, double theta_deg, cv::Size size);

// The box of the turned mask whose white pixels are counted: rows y_min_trim <= row < y_max_trim
// and columns x_min_trim <= column < x_max_trim (both max ends excluded).
struct TrimBox {
  std::int64_t x_min_trim = 0;
  std::int64_t y_min_trim = 0;
  std::int64_t x_max_trim = 0;
  std::int64_t y_max_trim = 0;
  bool operator==(const TrimBox& o) const {
    return x_min_trim == o.x_min_trim && y_min_trim == o.y_min_trim && x_max_trim == o.x_max_trim &&
           y_max_trim == o.y_max_trim;
  }
};

// The box around the turned crossing: the band's extent above and below y_coordinate, hung on
// left_rt's row, widened by 2/5 of half the band height (halving toward negative infinity, the
// margin truncated toward zero); the span from left_rt.x to right_rt.x widened by a fifth of half
// its length on each side. A start below 0 becomes 0, an end at or past the size becomes size - 1,
// so the last column and row are never inside. Throws std::overflow_error on absurd input whose
// integers would leave 64 bits.
TrimBox trim_box(Point64 left_rt, Point64 right_rt, int y_coordinate, BandExtent band,
                 cv::Size size);

// Pixels of `dst` (CV_8UC1) inside the box equal to 255. A box whose start is not below its end,
// or whose far end is below 0, is empty and counts 0. Throws std::invalid_argument for a box
// reaching outside the image in any other way.
int count_white(const cv::Mat& dst, const TrimBox& box);

// Expected white area in pixels: (white_width * band height) * (counter - 1), in that order.
double white_area_gt(double white_width, BandExtent band, int counter);

// The share of the expected area that is not white, in percent: the integer 0 when more pixels are
// white than expected, otherwise the double (1 - white_count / area) * 100. `area` must not be 0.
WearRate wear_rate(int white_count, double area);

// The second half of the count and what it rests on.
struct WearMeasurement {
  CountResult result = CountResult::failure(MeasureError::kInternal);
  int region_origin = 0;      // white axis pixels between the segment's end columns
  BandExtent band;            // the painted band
  double expected_white = 0;  // white_area_gt
  int white_count = 0;        // white pixels in the trim box; 0 when the band is empty
};

// The second half of the count: band, rotation, trim box and wear rate for the closed and raw masks
// (CV_8UC1, same size) and the measures of the stripe count. Fails with kEmptyBand ("error:3")
// when the expected white area is 0. Throws as the steps above do on inconsistent input.
WearMeasurement measure_band_and_wear(const cv::Mat& closed_mask, const cv::Mat& raw_mask,
                                      const AxisSegment& seg, const StripeMeasures& m,
                                      double standard_white);
// The same, the result alone.
CountResult measure_wear(const cv::Mat& closed_mask, const cv::Mat& raw_mask,
                         const AxisSegment& seg, const StripeMeasures& m, double standard_white);

}  // namespace cw::measure

#pragma once
// White runs along the crossing axis, the stripe width, the ends of the crossing and the count.

#include <cstddef>
#include <optional>
#include <vector>

#include <opencv2/core.hpp>

#include "measure/axis_segment.h"
#include "measure/count_result.h"

namespace cw::measure {

// One run of white samples along the axis. The run's white samples cover the columns start_x to
// end_x - 1; end_x is the first non-white column after it (exclusive end).
struct WhiteRun {
  double length = 0.0;   // pixels, from (start_x, axis_y(start_x)) to (end_x, axis_y(end_x))
  cv::Point2d midpoint;  // (x, y) halfway between those two samples: whole or half pixels
  int start_x = 0;
  int end_x = 0;
};

// Samples a CV_8UC1 mask at (axis_y(x), x) for every column x from min(x1, x2) to max(x1, x2),
// both included, and returns the white (== 255) runs in scan order, left to right. White samples
// before the first non-white one belong to no run; after a run, a second non-white sample is needed
// before the next run can start; a run still open at the last column is dropped.
// Throws std::invalid_argument for another image type and std::out_of_range when a sample falls
// outside the mask (a segment not inside the image).
std::vector<WhiteRun> scan_white_runs(const cv::Mat& closed_mask, const AxisSegment& seg);

// Indices of the runs ordered by length, longest first; runs of equal length keep scan order.
std::vector<std::size_t> longest_first(const std::vector<WhiteRun>& runs);

// The run chosen as the reference stripe width.
struct ReferenceWidth {
  int index_width = 0;     // position in the longest-first order
  double candidate = 0.0;  // its length, pixels
};

// Picks the reference width from lengths sorted longest first (at least two): the longest, unless
// it differs from the second by more than L0 * dif_white_line; then the first L(k - 1), k >= 2,
// within 5 pixels of its successor Lk, or else the second longest.
ReferenceWidth reference_width(const std::vector<double>& sorted_lengths, double dif_white_line);

// Mean of the sorted lengths from ref.index_width on, stopping before the first one not longer than
// ref.candidate * width_ratio; summed in order from 0. std::nullopt when that leaves no length
// (width_ratio >= 1).
std::optional<double> mean_width(const std::vector<double>& sorted_lengths, ReferenceWidth ref,
                                 double width_ratio);

// The two ends of the crossing on the axis, (x, y) pixels.
struct CrossingEnds {
  cv::Point left;   // start column of the first run longer than the threshold, on the axis
  cv::Point right;  // end column (exclusive) of the last such run, on the axis
};

// The ends from the runs in scan order whose length is greater than `threshold` (pixels);
// std::nullopt when no run is.
std::optional<CrossingEnds> crossing_ends(const std::vector<WhiteRun>& runs, double threshold,
                                          const AxisSegment& seg);

// Number of runs whose length is greater than `threshold` (pixels).
int runs_longer_than(const std::vector<WhiteRun>& runs, double threshold);

// Distance between the ends, pixels: the root of an exact integer sum of squares.
double crosswalk_distance(const CrossingEnds& ends);

// Stripe count for a crossing `crosswalk_dist` long with stripes `white_width` wide: the smallest
// whole number not below crosswalk_dist / (2 * white_width), plus 1, decided by the exact remainder
// so that a quotient a hair above a whole number counts up. Both arguments must be positive.
// Throws std::domain_error when the count does not fit an int.
int stripe_count(double crosswalk_dist, double white_width);

// The settings the first half of the count reads.
struct StripeParams {
  double dif_white_line = 0.0;
  double standard_white_width = 0.0;
  double width_ratio = 0.0;
};

// What the count hands over to the band and wear measurement.
struct StripeMeasures {
  int x_min = 0;  // smaller column of the segment's ends
  int x_max = 0;  // larger column of the segment's ends
  int index_width = 0;
  double white_width = 0.0;  // mean stripe width, pixels, at least 1
  cv::Point left;            // (x, y) on the axis
  cv::Point right;           // (x, y) on the axis
  double crosswalk_dist = 0.0;
  int counter = 0;       // stripe count, at least 2
  int y_coordinate = 0;  // reference row, inside the mask
};

// Outcome of the first half of the count.
struct StripeCount {
  // Set when the count stops: kFewRuns ("error:1"), kUndefinedWidth or kNoStripe ("error:2").
  std::optional<MeasureError> error;
  StripeMeasures measures;     // valid when !error
  std::vector<WhiteRun> runs;  // scan order; always filled
  // Runs longer than white_width * standard_white_width; 0 when the width is undefined.
  int stripes_seen = 0;

  bool ok() const { return !error.has_value(); }
};

// Runs the scan, width estimate, ends, distance, count and reference row on a CV_8UC1 closed mask
// along a segment whose points lie inside it. Throws as scan_white_runs does.
StripeCount count_stripes(const cv::Mat& closed_mask, const AxisSegment& seg,
                          const StripeParams& p);

// Marks the ends on a diagnostic image (3 channels, blue-green-red): filled circles of radius 15,
// blue at `left`, then red at `right`, which covers blue where they overlap.
void draw_ends(cv::Mat& bgr_image, cv::Point left, cv::Point right);

}  // namespace cw::measure

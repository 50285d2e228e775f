#pragma once
// The stripe count and wear measurement of one photo, from its two masks and its crossing axis.

#include <optional>
#include <utility>
#include <vector>

#include <opencv2/core.hpp>

#include "measure/axis_segment.h"
#include "measure/band_wear.h"
#include "measure/count_result.h"
#include "measure/stripe_runs.h"

namespace cw::measure {

// The settings the measurement reads.
struct CountParams {
  double dif_white_line = 0.0;
  double standard_white_width = 0.0;
  double width_ratio = 0.0;
  double standard_white = 0.0;

  bool operator==(const CountParams& o) const {
    return dif_white_line == o.dif_white_line && standard_white_width == o.standard_white_width &&
           width_ratio == o.width_ratio && standard_white == o.standard_white;
  }
};

// What the count and the wear rate rest on, as far as the measurement got; what it did not reach
// is left unset.
struct CountEvidence {
  std::vector<WhiteRun> runs;             // along the axis, in scan order
  std::optional<double> stripe_width;     // the mean stripe width, pixels
  std::optional<double> crossing_length;  // between the ends, pixels
  std::optional<int> reference_row;       // the row the band is measured from
  std::optional<int> axis_white;          // white axis pixels between the segment's end columns
  std::optional<BandExtent> band;
  std::optional<double> expected_white;  // pixels a crossing of that width, band and count shows
  std::optional<int> white_count;        // white pixels of the raw mask in the trim box
};

struct CounterOutput {
  CountResult result;
  // The ends of the crossing (left, right), (x, y) pixels on the axis; set exactly when the count
  // got past "error:1" and "error:2", which is when the caller draws them on its diagnostic image.
  std::optional<std::pair<cv::Point, cv::Point>> ends;
  // Runs longer than white_width * standard_white_width; 0 when the width was not computed.
  int stripes_seen = 0;
  CountEvidence evidence;
};

// Counts the stripes along the axis of the closed mask and measures the wear on the raw mask.
// Both masks are CV_8UC1 of the same size (white = 255) and are only read; the segment's points lie
// inside them. Inputs that break these conditions, or any failure inside the measurement, give
// the failure kInternal instead of an exception; only an allocation failure is thrown, as
// OutOfMemory.
CounterOutput counter(const cv::Mat& closed_mask, const cv::Mat& raw_mask, const AxisSegment& seg,
                      const CountParams& p);

}  // namespace cw::measure

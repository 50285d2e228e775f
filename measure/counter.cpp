#include "measure/counter.h"

#include <exception>

#include "common/out_of_memory.h"
#include "measure/band_wear.h"
#include "measure/stripe_runs.h"

namespace cw::measure {

namespace {

bool inside(cv::Point p, cv::Size size) {
  return p.x >= 0 && p.y >= 0 && p.x < size.width && p.y < size.height;
}

bool consistent(const cv::Mat& closed_mask, const cv::Mat& raw_mask, const AxisSegment& seg) {
  return !closed_mask.empty() && closed_mask.type() == CV_8UC1 && raw_mask.type() == CV_8UC1 &&
         closed_mask.size() == raw_mask.size() && inside(seg.vec1, closed_mask.size()) &&
         inside(seg.vec2, closed_mask.size());
}

}  // namespace

CounterOutput counter(const cv::Mat& closed_mask, const cv::Mat& raw_mask, const AxisSegment& seg,
                      const CountParams& p) {
  CounterOutput out{CountResult::failure(MeasureError::kInternal), std::nullopt, 0, {}};
  if (!consistent(closed_mask, raw_mask, seg)) return out;
  try {
    StripeCount count = count_stripes(
        closed_mask, seg, StripeParams{p.dif_white_line, p.standard_white_width, p.width_ratio});
    out.stripes_seen = count.stripes_seen;
    CountEvidence& evidence = out.evidence;
    evidence.runs = std::move(count.runs);
    if (!count.ok()) {
      out.result = CountResult::failure(*count.error);
      return out;
    }
    const StripeMeasures& m = count.measures;
    out.ends = std::make_pair(m.left, m.right);
    evidence.stripe_width = m.white_width;
    evidence.crossing_length = m.crosswalk_dist;
    evidence.reference_row = m.y_coordinate;
    const WearMeasurement wear =
        measure_band_and_wear(closed_mask, raw_mask, seg, m, p.standard_white);
    evidence.axis_white = wear.region_origin;
    evidence.band = wear.band;
    evidence.expected_white = wear.expected_white;
    if (wear.result.ok()) evidence.white_count = wear.white_count;
    out.result = wear.result;
  } catch (const std::exception& e) {
    // Memory running out ends the run, never one photo; anything else cannot happen with valid
    // masks and segments and is one photo's ERROR line.
    rethrow_if_out_of_memory(e, "measuring the stripes");
    out.result = CountResult::failure(MeasureError::kInternal);
  }
  return out;
}

}  // namespace cw::measure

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
  CounterOutput out{CountResult::failure(MeasureError::kInternal), std::nullopt, 0};
  if (!consistent(closed_mask, raw_mask, seg)) return out;
  try {
    const StripeCount count = count_stripes(
        closed_mask, seg, StripeParams{p.dif_white_line, p.standard_white_width, p.width_ratio});
    out.stripes_seen = count.stripes_seen;
    if (!count.ok()) {
      out.result = CountResult::failure(*count.error);
      return out;
    }
    out.ends = std::make_pair(count.measures.left, count.measures.right);
    out.result = measure_wear(closed_mask, raw_mask, seg, count.measures, p.standard_white);
  } catch (const std::exception& e) {
    // Memory running out ends the run, never one photo; anything else cannot happen with valid
    // masks and segments and is one photo's ERROR line.
    rethrow_if_out_of_memory(e, "measuring the stripes");
    out.result = CountResult::failure(MeasureError::kInternal);
  }
  return out;
}

}  // namespace cw::measure

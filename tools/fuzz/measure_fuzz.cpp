// Fuzz target: the axis stage and the stripe count and wear measurement on small valid masks.
// Every input must give a result or one of the measurement's own error outcomes, leave its masks
// untouched and not depend on how the masks are laid out in memory.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include <opencv2/core.hpp>

#include "measure/axis.h"
#include "measure/band_wear.h"
#include "measure/counter.h"
#include "measure/stripe_runs.h"
#include "tools/fuzz/measure_input.h"

namespace {

using cw::measure::AxisSegment;
using cw::measure::CounterOutput;
using cw::measure::CountResult;
using cw::measure::MeasureError;

[[noreturn]] void fail(const char* what, const std::string& detail = "") {
  std::fprintf(stderr, "measure fuzz: %s%s%s\n", what, detail.empty() ? "" : ": ", detail.c_str());
  std::abort();
}

std::string text(const AxisSegment& s) {
  return "(" + std::to_string(s.vec1.x) + ", " + std::to_string(s.vec1.y) + ") - (" +
         std::to_string(s.vec2.x) + ", " + std::to_string(s.vec2.y) + ")";
}

bool inside(cv::Point p, cv::Size size) {
  return p.x >= 0 && p.y >= 0 && p.x < size.width && p.y < size.height;
}

bool same_pixels(const cv::Mat& a, const cv::Mat& b) {
  return a.size() == b.size() && a.type() == b.type() && cv::countNonZero(a != b) == 0;
}

bool same_result(const CountResult& a, const CountResult& b) {
  if (a.ok() != b.ok()) return false;
  if (!a.ok()) return a.error() == b.error();
  return a.cw_num() == b.cw_num() && a.wear_rate() == b.wear_rate();
}

bool same_output(const CounterOutput& a, const CounterOutput& b) {
  return same_result(a.result, b.result) && a.ends == b.ends && a.stripes_seen == b.stripes_seen;
}

void check_axis(const std::optional<AxisSegment>& axis, const cv::Mat& closed) {
  const bool any_white = cv::countNonZero(closed == 255) > 0;
  if (axis.has_value() != any_white) fail("axis found iff the mask has a white pixel");
  if (!axis) return;
  if (!inside(axis->vec1, closed.size()) || !inside(axis->vec2, closed.size())) {
    fail("axis end outside the mask", text(*axis));
  }
  if (axis->vec1.x > axis->vec2.x) fail("vec1 is not the end on the side of column 0", text(*axis));
}

// counter turns any exception into kInternal, which valid input never deserves. Running its two
// halves directly lets the exception escape, so the report shows where it was thrown.
[[noreturn]] void expose_internal_failure(const cw::fuzz::MeasureInput& in,
                                          const AxisSegment& axis) {
  const cw::measure::StripeCount count = cw::measure::count_stripes(
      in.closed, axis,
      {in.params.dif_white_line, in.params.standard_white_width, in.params.width_ratio});
  if (count.ok()) {
    cw::measure::measure_wear(in.closed, in.raw, axis, count.measures, in.params.standard_white);
  }
  fail("kInternal on valid input without an exception from the stages", text(axis));
}

void check_output(const CounterOutput& out, const cw::fuzz::MeasureInput& in,
                  const AxisSegment& axis) {
  const CountResult& r = out.result;
  if (r.ok()) {
    if (r.cw_num() < 2) fail("stripe count below 2", std::to_string(r.cw_num()));
    const double rate = r.wear_rate().value();
    if (!r.wear_rate().is_integer_zero() && !(rate >= 0.0 && rate <= 100.0)) {
      fail("wear rate outside 0..100", std::to_string(rate));
    }
    if (out.stripes_seen < 1) fail("a result without a stripe");
  } else {
    switch (r.error()) {
      case MeasureError::kFewRuns:
      case MeasureError::kNoStripe:
      case MeasureError::kEmptyBand:
      case MeasureError::kUndefinedWidth:
        break;
      case MeasureError::kInternal:
        expose_internal_failure(in, axis);
      default:
        fail("error outcome the measurement does not produce", cw::measure::to_string(r.error()));
    }
  }
  const bool past_count = r.ok() || r.error() == MeasureError::kEmptyBand;
  if (out.ends.has_value() != past_count) fail("ends set other than past the count");
  if (out.ends &&
      (!inside(out.ends->first, in.closed.size()) || !inside(out.ends->second, in.closed.size()))) {
    fail("crossing end outside the mask");
  }
  // A single sampled column holds no run.
  if (axis.vec1.x == axis.vec2.x && (r.ok() || r.error() != MeasureError::kFewRuns)) {
    fail("a one-column axis got past the first error", text(axis));
  }
  // From width_ratio 1 on, no run enters the mean width.
  if (in.params.width_ratio >= 1.0 && (r.ok() || (r.error() != MeasureError::kFewRuns &&
                                                  r.error() != MeasureError::kUndefinedWidth))) {
    fail("a mean width from width_ratio >= 1", std::to_string(in.params.width_ratio));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const cw::fuzz::MeasureInput in = cw::fuzz::decode_measure_input(data, size);
  const cv::Mat closed_before = in.closed.clone();
  const cv::Mat raw_before = in.raw.clone();

  AxisSegment axis = in.axis;
  if (!in.explicit_axis) {
    const std::optional<AxisSegment> found = cw::measure::PCA(in.closed);
    check_axis(found, in.closed);
    const std::optional<AxisSegment> again = cw::measure::PCA(closed_before);
    if (found.has_value() != again.has_value() ||
        (found && (found->vec1 != again->vec1 || found->vec2 != again->vec2))) {
      fail("axis depends on the mask's memory layout");
    }
    // A black mask has no axis; the photo is reported without calling the count.
    if (!found) return 0;
    axis = *found;
  }

  const CounterOutput out = cw::measure::counter(in.closed, in.raw, axis, in.params);
  check_output(out, in, axis);
  if (!same_pixels(in.closed, closed_before) || !same_pixels(in.raw, raw_before)) {
    fail("the measurement wrote into its masks");
  }
  // The clones are continuous; the result must not depend on that, nor vary between calls.
  const CounterOutput again = cw::measure::counter(closed_before, raw_before, axis, in.params);
  if (!same_output(out, again)) fail("result depends on the masks' memory layout", text(axis));
  return 0;
}

#pragma once
// The rule that two neighbouring stripes seen across the stretched window keep, whether they are
// runs of a mask's row or plateaus of a column profile: widths alike, and a gap in proportion to
// them.

namespace cw::measure {

// The larger of a / b and b / a, for positive a and b.
inline double larger_ratio(double a, double b) { return a > b ? a / b : b / a; }

// True where the neighbouring runs `a` and `b` (left to right; anything with start, end and
// width()) are at most rules.width_ratio apart in width, with a gap between rules.gap_low and
// rules.gap_high times their mean width.
template <typename Run, typename Rules>
bool neighbours_alike(const Run& a, const Run& b, const Rules& rules) {
  const double wa = a.width(), wb = b.width();
  if (larger_ratio(wa, wb) > rules.width_ratio) return false;
  const double gap = b.start - a.end;
  const double mean_width = (wa + wb) / 2.0;
  return gap >= rules.gap_low * mean_width && gap <= rules.gap_high * mean_width;
}

}  // namespace cw::measure

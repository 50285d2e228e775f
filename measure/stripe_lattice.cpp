#include "measure/stripe_lattice.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "common/numeric.h"

namespace cw::measure {
namespace {

// Mean share of columns start to end - 1 inside the profile; -1 when none is inside.
double mean_share(const std::vector<double>& profile, int start, int end) {
  const int n = static_cast<int>(profile.size());
  start = std::max(start, 0);
  end = std::min(end, n);
  if (end <= start) return -1.0;
  double sum = 0.0;
  for (int u = start; u < end; ++u) sum += profile[static_cast<std::size_t>(u)];
  return sum / (end - start);
}

// A column nearest `x` that stays well inside int range: the profile is far shorter.
int column_near(double x, int limit) {
  if (!(x > -limit)) return -limit;
  if (!(x < limit)) return limit;
  return static_cast<int>(std::lround(x));
}

// The next stripe beyond `outer` (the end stripe on the side of `direction`, -1 left or +1
// right), one period on, or none.
std::optional<StripeSpan> next_stripe(const std::vector<double>& profile, const StripeSpan& outer,
                                      double period, double reference, const LatticeRules& rules,
                                      int direction) {
  const int n = static_cast<int>(profile.size());
  const int width = std::max(1, outer.width());
  const int gap = std::max(1, column_near(period, 2 * n) - width);
  const double predicted = outer.centre() + direction * period;
  // Where the spacing puts it, most of it must be inside: the search below may not slide a
  // stripe cut by the end of the profile back into view.
  {
    const int start = column_near(predicted, 2 * n) - width / 2;
    const int visible = std::min(start + width, n) - std::max(start, 0);
    if (visible < rules.visible * width) return std::nullopt;
  }
  const int reach = std::max(1, column_near(rules.search * period, n));
  double best_share = -1.0;
  int best_start = 0;
  for (int d = -reach; d <= reach; ++d) {
    const int start = column_near(predicted, 2 * n) + d - width / 2;
    const int end = start + width;
    // Never onto the stripe it continues, nor wholly beyond the profile.
    if (direction < 0 ? end > outer.start - 1 : start < outer.end + 1) continue;
    const int visible = std::min(end, n) - std::max(start, 0);
    if (visible < rules.visible * width) continue;
    const double share = mean_share(profile, start, end);
    if (share > best_share) {
      best_share = share;
      best_start = start;
    }
  }
  if (best_share < 0.0 || best_share < rules.accept * reference) return std::nullopt;
  const int start = best_start, end = best_start + width;
  const double inner =
      direction < 0 ? mean_share(profile, end, outer.start) : mean_share(profile, outer.end, start);
  const double beyond =
      direction < 0 ? mean_share(profile, start - gap, start) : mean_share(profile, end, end + gap);
  const double gaps = std::max(inner, beyond);
  if (best_share - gaps < rules.contrast * reference) return std::nullopt;
  // Paint across the stripe's width, not one bright line (a lane line, a kerb) inside it.
  int covered = 0, inside = 0;
  for (int u = std::max(start, 0); u < std::min(end, n); ++u) {
    ++inside;
    if (profile[static_cast<std::size_t>(u)] >= best_share / 2.0) ++covered;
  }
  if (covered < rules.cover * inside) return std::nullopt;
  StripeSpan s;
  s.start = std::max(start, 0);
  s.end = std::min(end, n);
  return s;
}

}  // namespace

std::vector<StripeSpan> complete_stripes(const std::vector<double>& profile,
                                         const std::vector<Plateau>& plateaus,
                                         const PlateauSequence& sequence,
                                         const LatticeRules& rules) {
  std::vector<StripeSpan> out;
  if (sequence.members.empty()) return out;
  const int n = static_cast<int>(profile.size());
  std::vector<double> means;
  for (std::size_t k = 0; k < sequence.members.size(); ++k) {
    const Plateau& p = plateaus[sequence.members[k]];
    means.push_back(p.mean);
    const int left_limit = k > 0 ? (plateaus[sequence.members[k - 1]].end + p.start) / 2 : 0;
    const int right_limit =
        k + 1 < sequence.members.size() ? (p.end + plateaus[sequence.members[k + 1]].start) / 2 : n;
    const double edge = p.mean / 2.0;
    StripeSpan s{p.start, p.end, true};
    while (s.start > left_limit && profile[static_cast<std::size_t>(s.start - 1)] >= edge) {
      --s.start;
    }
    while (s.end < right_limit && profile[static_cast<std::size_t>(s.end)] >= edge) ++s.end;
    out.push_back(s);
  }
  if (out.size() < 2) return out;
  const double reference = median(means).value();
  while (true) {
    const double period = out[1].centre() - out[0].centre();
    const auto s = next_stripe(profile, out.front(), period, reference, rules, -1);
    if (!s) break;
    out.insert(out.begin(), *s);
  }
  while (true) {
    const std::size_t m = out.size();
    const double period = out[m - 1].centre() - out[m - 2].centre();
    const auto s = next_stripe(profile, out.back(), period, reference, rules, 1);
    if (!s) break;
    out.push_back(*s);
  }
  return out;
}

double unpainted_share(const std::vector<double>& profile, const std::vector<StripeSpan>& stripes) {
  double sum = 0.0;
  long long columns = 0;
  for (const StripeSpan& s : stripes) {
    for (int u = s.start; u < s.end; ++u) sum += profile[static_cast<std::size_t>(u)];
    columns += s.width();
  }
  if (columns == 0) return 1.0;
  return std::clamp(1.0 - sum / static_cast<double>(columns), 0.0, 1.0);
}

}  // namespace cw::measure

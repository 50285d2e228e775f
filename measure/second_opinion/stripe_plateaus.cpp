#include "measure/second_opinion/stripe_plateaus.h"

#include <algorithm>

#include "common/numeric.h"
#include "measure/second_opinion/neighbour_runs.h"

namespace cw::measure {
namespace {

double paint(const Plateau& p) { return p.width() * p.mean; }

}  // namespace

std::vector<Plateau> plateaus(const std::vector<double>& profile, double level, double join) {
  // The runs at or above the level first, so that joining compares the runs as they are and a
  // joined plateau does not go on to swallow its neighbours.
  std::vector<Plateau> runs;
  const int n = static_cast<int>(profile.size());
  int x = 0;
  while (x < n) {
    if (!(profile[static_cast<std::size_t>(x)] >= level)) {
      ++x;
      continue;
    }
    Plateau p;
    p.start = x;
    while (x < n && profile[static_cast<std::size_t>(x)] >= level) ++x;
    p.end = x;
    runs.push_back(p);
  }
  std::vector<Plateau> out;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const bool joins =
        i > 0 && runs[i].start - runs[i - 1].end < join * (runs[i - 1].width() + runs[i].width());
    if (joins) {
      out.back().end = runs[i].end;
    } else {
      out.push_back(runs[i]);
    }
  }
  // The mean over the whole plateau, the columns of a joined gap as they are.
  for (Plateau& p : out) {
    double sum = 0.0;
    for (int u = p.start; u < p.end; ++u) sum += profile[static_cast<std::size_t>(u)];
    p.mean = sum / p.width();
  }
  return out;
}

PlateauSequence regular_sequence(const std::vector<Plateau>& all, const SequenceRules& rules) {
  PlateauSequence best;
  // Plateaus narrower than a stripe take no part; `index` maps back to `all`.
  std::vector<Plateau> plateaus;
  std::vector<std::size_t> index;
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (all[i].width() < rules.min_width) continue;
    plateaus.push_back(all[i]);
    index.push_back(i);
  }
  const std::size_t n = plateaus.size();
  if (n == 0) return best;
  // length[j], paint_sum[j]: the best sequence ending at plateau j; previous[j] its member
  // before j.
  std::vector<std::size_t> length(n, 1), previous(n, 0);
  std::vector<double> paint_sum(n);
  std::size_t last = 0;
  for (std::size_t j = 0; j < n; ++j) {
    paint_sum[j] = paint(plateaus[j]);
    const std::size_t reach = std::min<std::size_t>(j, static_cast<std::size_t>(rules.skip) + 1);
    for (std::size_t i = j - reach; i < j; ++i) {
      if (!neighbours_alike(plateaus[i], plateaus[j], rules)) continue;
      std::size_t len = 2;
      double sum = paint(plateaus[i]) + paint(plateaus[j]);
      if (length[i] >= 2 &&
          larger_ratio(plateaus[i].centre() - plateaus[previous[i]].centre(),
                       plateaus[j].centre() - plateaus[i].centre()) <= rules.period_ratio) {
        len = length[i] + 1;
        sum = paint_sum[i] + paint(plateaus[j]);
      }
      if (len > length[j] || (len == length[j] && len > 1 && sum > paint_sum[j])) {
        length[j] = len;
        paint_sum[j] = sum;
        previous[j] = i;
      }
    }
    if (length[j] > length[last] || (length[j] == length[last] && paint_sum[j] > paint_sum[last])) {
      last = j;
    }
  }
  best.members.push_back(last);
  while (best.members.size() < length[last]) best.members.push_back(previous[best.members.back()]);
  std::reverse(best.members.begin(), best.members.end());
  // Trim faint or narrow ends against the medians of what is left.
  while (best.members.size() >= 2) {
    std::vector<double> means, widths;
    for (const std::size_t i : best.members) {
      means.push_back(plateaus[i].mean);
      widths.push_back(plateaus[i].width());
    }
    const double mean_median = median(means).value(), width_median = median(widths).value();
    const auto weak = [&](const Plateau& p) {
      return p.mean < rules.faint * mean_median || p.width() < rules.narrow * width_median;
    };
    if (weak(plateaus[best.members.front()])) {
      best.members.erase(best.members.begin());
    } else if (weak(plateaus[best.members.back()])) {
      best.members.pop_back();
    } else {
      break;
    }
  }
  for (std::size_t& m : best.members) m = index[m];
  return best;
}

}  // namespace cw::measure

#include "measure/second_opinion/stripe_band.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "measure/second_opinion/neighbour_runs.h"

namespace cw::measure {

std::vector<RowRun> row_runs(const cv::Mat& mask, int row, int min_width) {
  std::vector<RowRun> runs;
  const std::uint8_t* p = mask.ptr<std::uint8_t>(row);
  int x = 0;
  while (x < mask.cols) {
    if (p[x] != 255) {
      ++x;
      continue;
    }
    const int start = x;
    while (x < mask.cols && p[x] == 255) ++x;
    if (x - start >= min_width) runs.push_back(RowRun{start, x});
  }
  return runs;
}

RunChain longest_regular_chain(const std::vector<RowRun>& runs, const RegularityRules& rules) {
  RunChain best;
  if (runs.empty()) return best;
  const std::size_t n = runs.size();
  // length[j]: the longest chain ending at run j; previous[j]: the run before j in it.
  std::vector<std::size_t> length(n, 1), previous(n, 0);
  std::size_t last = 0;
  for (std::size_t j = 0; j < n; ++j) {
    const std::size_t reach = std::min<std::size_t>(j, static_cast<std::size_t>(rules.skip) + 1);
    for (std::size_t i = j - reach; i < j; ++i) {
      if (!neighbours_alike(runs[i], runs[j], rules)) continue;
      std::size_t candidate = 2;
      if (length[i] >= 2) {
        const double before = runs[i].centre() - runs[previous[i]].centre();
        const double now = runs[j].centre() - runs[i].centre();
        if (larger_ratio(before, now) <= rules.period_ratio) candidate = length[i] + 1;
      }
      if (candidate > length[j]) {
        length[j] = candidate;
        previous[j] = i;
      }
    }
    if (length[j] > length[last]) last = j;
  }
  best.count = length[last];
  std::vector<std::size_t> members{last};
  while (members.size() < best.count) members.push_back(previous[members.back()]);
  best.runs.assign(members.rbegin(), members.rend());
  best.first = best.runs.front();
  if (best.count >= 2) {
    best.period = (runs[best.runs.back()].centre() - runs[best.runs.front()].centre()) /
                  static_cast<double>(best.count - 1);
  }
  return best;
}

std::optional<RowBand> stripe_band(const std::vector<std::vector<RowRun>>& runs,
                                   const BandRules& rules) {
  struct Band {
    int top = 0, last = 0;  // first and last row with a chain
    int rows = 0;           // rows with a chain
    long long score = 0;    // runs in the chains
    double period = 0.0;    // of the last row's chain
  };
  const int row_count = static_cast<int>(runs.size());
  const int max_gap = std::max(2, static_cast<int>(rules.max_gap * row_count));
  std::vector<Band> bands;
  std::vector<std::size_t> chain_count(runs.size(), 0);
  std::vector<std::size_t> band_of(runs.size(), 0);
  for (int y = 0; y < row_count; ++y) {
    const std::vector<RowRun>& row = runs[static_cast<std::size_t>(y)];
    const RunChain chain = longest_regular_chain(row, rules.regularity);
    if (chain.count < static_cast<std::size_t>(rules.min_chain)) continue;
    chain_count[static_cast<std::size_t>(y)] = chain.count;
    std::size_t home = bands.size();
    for (std::size_t b = bands.size(); b-- > 0;) {
      const Band& band = bands[b];
      if (y - band.last > max_gap) continue;
      if (larger_ratio(chain.period, band.period) <= rules.period_change) {
        home = b;
        break;
      }
    }
    if (home == bands.size()) {
      bands.push_back(Band{});
      bands.back().top = y;
    }
    band_of[static_cast<std::size_t>(y)] = home;
    Band& band = bands[home];
    band.last = y;
    ++band.rows;
    band.score += static_cast<long long>(chain.count);
    band.period = chain.period;
  }
  std::size_t winner = bands.size();
  for (std::size_t b = 0; b < bands.size(); ++b) {
    if (bands[b].rows < rules.min_rows) continue;
    if (winner == bands.size() || bands[b].score > bands[winner].score) winner = b;
  }
  if (winner == bands.size()) return std::nullopt;
  const Band* best = &bands[winner];
  RowBand out;
  out.top = best->top;
  out.bottom = best->last + 1;
  // The longest chain nearest the middle: twice the distance keeps the arithmetic whole.
  const int middle2 = best->top + best->last;
  std::size_t longest = 0;
  int nearest = 0;
  for (int y = best->top; y <= best->last; ++y) {
    if (band_of[static_cast<std::size_t>(y)] != winner) continue;
    const std::size_t n = chain_count[static_cast<std::size_t>(y)];
    const int distance = std::abs(2 * y - middle2);
    if (n > longest || (n == longest && n > 0 && distance < nearest)) {
      longest = n;
      nearest = distance;
      out.reference_row = y;
    }
  }
  return out;
}

}  // namespace cw::measure

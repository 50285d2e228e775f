#include "measure/second_opinion/bar_chain.h"

#include <algorithm>
#include <cmath>
#include <opencv2/core.hpp>

namespace cw::measure {
namespace {

constexpr double kPi = 3.14159265358979323846;

double dot(cv::Point2d a, cv::Point2d b) { return a.x * b.x + a.y * b.y; }

cv::Point2d normal_of(const BarBlob& b) { return cv::Point2d(-b.along.y, b.along.x); }

// How far apart two bars lie side by side, when they are neighbours by shape: the distance
// between their middles. Two bars are judged on the bisector of their directions, so that bars
// turning towards a vanishing point are judged alike from either side; where either is a block,
// whose direction is unsure, on the line between their middles.
std::optional<double> neighbour_distance(const BarBlob& a, const BarBlob& b,
                                         const BarChainRules& rules) {
  const cv::Point2d d = b.center - a.center;
  const double dist = std::sqrt(dot(d, d));
  if (!(dist > 0.0)) return std::nullopt;
  // v: across the pair; u: along the bars.
  cv::Point2d v;
  if (a.elongated && b.elongated) {
    const double c = std::min(1.0, std::abs(dot(a.along, b.along)));
    if (std::acos(c) * 180.0 / kPi > rules.max_degrees) return std::nullopt;
    cv::Point2d u = a.along + (dot(a.along, b.along) >= 0.0 ? b.along : -b.along);
    u *= 1.0 / std::max(1e-9, std::sqrt(dot(u, u)));
    v = cv::Point2d(-u.y, u.x);
  } else {
    v = d * (1.0 / dist);
  }
  const cv::Point2d u(-v.y, v.x);
  const double ta = 2.0 * a.half_extent(v);
  const double tb = 2.0 * b.half_extent(v);
  const double la = 2.0 * a.half_extent(u);
  const double lb = 2.0 * b.half_extent(u);
  const double ca = a.elongated ? a.thickness : ta;
  const double cb = b.elongated ? b.thickness : tb;
  if (std::min(ca, cb) <= 0.0 || std::max(ca, cb) > rules.max_thickness_ratio * std::min(ca, cb)) {
    return std::nullopt;
  }
  if (!(a.elongated && b.elongated) && std::max(la, lb) > rules.max_span_ratio * std::min(la, lb)) {
    return std::nullopt;
  }
  const double t = dot(d, u);
  const double overlap = std::min(0.5 * la, t + 0.5 * lb) - std::max(-0.5 * la, t - 0.5 * lb);
  if (overlap < rules.min_overlap * std::min(la, lb)) return std::nullopt;
  const double across = std::abs(dot(d, v));
  const double mean = 0.5 * (ca + cb);
  const double gap = across - mean;
  if (gap < rules.min_gap * mean || gap > rules.max_gap * mean) return std::nullopt;
  return across;
}

// The nearest neighbour of a bar, and the nearest on its other side (-1 for none).
struct Sides {
  int first = -1;
  int second = -1;
};

std::vector<Sides> nearest_sides(const std::vector<BarBlob>& bars, const BarChainRules& rules) {
  std::vector<Sides> out(bars.size());
  for (std::size_t i = 0; i < bars.size(); ++i) {
    std::vector<std::pair<double, int>> near;
    for (std::size_t j = 0; j < bars.size(); ++j) {
      if (i == j) continue;
      if (const std::optional<double> d = neighbour_distance(bars[i], bars[j], rules)) {
        near.emplace_back(*d, static_cast<int>(j));
      }
    }
    std::sort(near.begin(), near.end());
    if (near.empty()) continue;
    out[i].first = near[0].second;
    // The sides of a bar lie across it: a neighbour shifted along the bar (a crossing seen
    // aslant) is still on the side it lies across from. A block has no direction of its own,
    // so there the line to the first neighbour divides the sides.
    const cv::Point2d to_first = bars[out[i].first].center - bars[i].center;
    const cv::Point2d side =
        bars[i].elongated ? normal_of(bars[i]) * dot(normal_of(bars[i]), to_first) : to_first;
    for (std::size_t k = 1; k < near.size(); ++k) {
      if (dot(bars[near[k].second].center - bars[i].center, side) < 0.0) {
        out[i].second = near[k].second;
        break;
      }
    }
  }
  return out;
}

// Whether each of i and j is the other's nearest neighbour on its side.
bool mutual(const std::vector<Sides>& sides, int i, int j) {
  return (sides[j].first == i || sides[j].second == i) &&
         (sides[i].first == j || sides[i].second == j);
}

// Least squares of a k + b - c k s = s over the bars: the perspective image of equal spacing.
std::vector<double> perspective_fit(const std::vector<double>& s) {
  const int n = static_cast<int>(s.size());
  if (n < 4) return {};
  cv::Mat a(n, 3, CV_64F);
  cv::Mat rhs(n, 1, CV_64F);
  for (int k = 0; k < n; ++k) {
    a.at<double>(k, 0) = k;
    a.at<double>(k, 1) = 1.0;
    a.at<double>(k, 2) = -k * s[k];
    rhs.at<double>(k, 0) = s[k];
  }
  cv::Mat x;
  if (!cv::solve(a, rhs, x, cv::DECOMP_SVD)) return {};
  std::vector<double> abc = {x.at<double>(0), x.at<double>(1), x.at<double>(2)};
  for (double v : abc) {
    if (!std::isfinite(v)) return {};
  }
  // The horizon must lie outside the run, or the fitted spacing turns back on itself.
  for (int k = 0; k < n; ++k) {
    if (abc[2] * k + 1.0 <= 0.05) return {};
  }
  return abc;
}

}  // namespace

std::optional<double> fitted_position(const std::vector<double>& abc, double k) {
  if (abc.size() != 3) return std::nullopt;
  const double den = abc[2] * k + 1.0;
  if (den <= 0.05) return std::nullopt;
  const double p = (abc[0] * k + abc[1]) / den;
  if (!std::isfinite(p)) return std::nullopt;
  return p;
}

std::vector<BarChain> bar_chains(const std::vector<BarBlob>& bars, const BarChainRules& rules) {
  const std::vector<Sides> sides = nearest_sides(bars, rules);
  const int n = static_cast<int>(bars.size());
  // Each bar keeps at most one mutual link on each side, so the links make simple paths.
  std::vector<std::vector<int>> links(n);
  for (int i = 0; i < n; ++i) {
    for (int j : {sides[i].first, sides[i].second}) {
      if (j > i && mutual(sides, i, j)) {
        links[i].push_back(j);
        links[j].push_back(i);
      }
    }
  }
  std::vector<bool> used(n, false);
  std::vector<BarChain> out;
  for (int start = 0; start < n; ++start) {
    if (used[start] || links[start].size() >= 2) continue;
    std::vector<int> path;
    int prev = -1;
    int at = start;
    while (at >= 0 && !used[at]) {
      used[at] = true;
      path.push_back(at);
      int next = -1;
      for (int j : links[at]) {
        if (j != prev) next = j;
      }
      prev = at;
      at = next;
    }
    if (path.size() < 2) continue;
    BarChain chain;
    // Across from the first bar to the last: the largest bar's normal, or where it is a block,
    // the line from the first bar's middle to the last's.
    int largest = path[0];
    for (int i : path) {
      if (bars[i].pixels > bars[largest].pixels) largest = i;
    }
    const cv::Point2d run = bars[path.back()].center - bars[path.front()].center;
    cv::Point2d across = normal_of(bars[largest]);
    if (!bars[largest].elongated) across = run * (1.0 / std::max(1e-9, std::sqrt(dot(run, run))));
    if (dot(run, across) < 0.0) across = -across;
    chain.across = across;
    // Positions add up the distances between neighbours, each across the pair itself: bars
    // that turn towards a vanishing point or shift along their length on an aslant view keep
    // their spacing, which the projection on one bar's normal would distort.
    double position = 0.0;
    for (std::size_t k = 0; k < path.size(); ++k) {
      const int i = path[k];
      if (k > 0) position += neighbour_distance(bars[path[k - 1]], bars[i], rules).value_or(0.0);
      chain.bars.push_back(bars[i]);
      chain.positions.push_back(position);
      chain.pixels += bars[i].pixels;
    }
    chain.fit = perspective_fit(chain.positions);
    out.push_back(std::move(chain));
  }
  std::stable_sort(out.begin(), out.end(),
                   [](const BarChain& a, const BarChain& b) { return a.pixels > b.pixels; });
  return out;
}

namespace {

// Where the spacing shrinks away from the camera, so do the bars: the farthest bar of the run
// is no thicker and no longer than the one before it. A kerb, a stop line or an edge line just
// past the far end, at about the next bar's place, is.
bool far_end_narrows(const BarChain& chain, const BarChainRules& rules) {
  const std::vector<double>& s = chain.positions;
  const std::size_t m = s.size();
  const double first = s[1] - s[0];
  const double last = s[m - 1] - s[m - 2];
  if (!(std::min(first, last) < rules.far_spacing_share * std::max(first, last))) return true;
  const bool at_start = first < last;
  const BarBlob& end = at_start ? chain.bars.front() : chain.bars.back();
  const BarBlob& inner = at_start ? chain.bars[1] : chain.bars[m - 2];
  if (!end.elongated || !inner.elongated) return true;
  return end.thickness <= rules.max_far_thickening * inner.thickness &&
         end.length <= rules.max_far_lengthening * inner.length;
}

}  // namespace

std::string irregularity(const BarChain& chain, const BarChainRules& rules) {
  const std::vector<double>& s = chain.positions;
  // The positions add up distances, so the order is judged on the run's own direction.
  for (std::size_t k = 1; k < chain.bars.size(); ++k) {
    if (dot(chain.bars[k].center - chain.bars[k - 1].center, chain.across) <= 0.0) {
      return "the bars do not follow one another across the run";
    }
  }
  for (std::size_t k = 2; k < s.size(); ++k) {
    const double g0 = s[k - 1] - s[k - 2];
    const double g1 = s[k] - s[k - 1];
    if (std::max(g0, g1) > rules.max_gap_ratio * std::min(g0, g1)) {
      return "the spacing of the bars jumps";
    }
  }
  // Blocks have no direction of their own: their middles must keep to the run's line.
  for (std::size_t k = 1; k < chain.bars.size(); ++k) {
    if (chain.bars[k].elongated && chain.bars[k - 1].elongated) continue;
    const cv::Point2d link = chain.bars[k].center - chain.bars[k - 1].center;
    const double len = std::sqrt(dot(link, link));
    if (!(dot(link, chain.across) >= std::cos(rules.max_block_turn * kPi / 180.0) * len)) {
      return "the blocks do not keep to one line";
    }
  }
  if (s.size() < 4) return {};
  if (!far_end_narrows(chain, rules)) {
    return "the farthest bar is thicker or longer than the one before it (a kerb or a line)";
  }
  if (chain.fit.size() != 3) return "the spacing fits no perspective view of a crossing";
  for (std::size_t k = 0; k < s.size(); ++k) {
    const double kk = static_cast<double>(k);
    const std::optional<double> p = fitted_position(chain.fit, kk);
    const std::optional<double> lo = fitted_position(chain.fit, kk - 0.5);
    const std::optional<double> hi = fitted_position(chain.fit, kk + 0.5);
    if (!p || !lo || !hi) return "the spacing fits no perspective view of a crossing";
    const double spacing = std::abs(*hi - *lo);
    if (!(std::abs(s[k] - *p) <= rules.max_fit_error * spacing)) {
      return "a bar lies off the perspective spacing of the run";
    }
  }
  return {};
}

}  // namespace cw::measure

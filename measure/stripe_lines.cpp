#include "measure/stripe_lines.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace cw::measure {
namespace {

struct LinePoint {
  double y = 0.0;  // row minus the reference row
  double x = 0.0;
};

// Least-squares line x = a + b * y through the points; false when the rows do not vary.
bool fit_line(const std::vector<LinePoint>& pts, double* a, double* b) {
  const double n = static_cast<double>(pts.size());
  double sy = 0.0, sx = 0.0;
  for (const LinePoint& p : pts) {
    sy += p.y;
    sx += p.x;
  }
  const double my = sy / n, mx = sx / n;
  double syy = 0.0, sxy = 0.0;
  for (const LinePoint& p : pts) {
    syy += (p.y - my) * (p.y - my);
    sxy += (p.y - my) * (p.x - mx);
  }
  if (!(syy > 0.0)) return false;
  *b = sxy / syy;
  *a = mx - *b * my;
  return true;
}

// Follows one run of the reference row through the rows of the band in direction `step`.
void follow(const std::vector<std::vector<RowRun>>& runs, const RowBand& band, const RowRun& seed,
            int step, const LineRules& rules, std::vector<LinePoint>* pts) {
  const int max_miss = std::max(2, static_cast<int>(rules.max_miss * band.height()));
  double x = seed.centre(), lean = 0.0, width = seed.width();
  int last = band.reference_row;
  for (int y = band.reference_row + step; y >= band.top && y < band.bottom; y += step) {
    if (std::abs(y - last) > max_miss) break;
    const double predicted = x + lean * (y - last);
    const RowRun* match = nullptr;
    double nearest = std::max(2.0, rules.match_distance * width);
    for (const RowRun& r : runs[static_cast<std::size_t>(y)]) {
      const double d = std::fabs(r.centre() - predicted);
      const double w = r.width();
      if (d <= nearest && w <= rules.width_change * width && w * rules.width_change >= width) {
        nearest = d;
        match = &r;
      }
    }
    if (match == nullptr) continue;
    const double dy = y - band.reference_row;
    pts->push_back({dy, match->centre()});
    // The lean from the reference row, once far enough for the pixel steps to average out.
    if (std::fabs(dy) >= 3.0) lean = (match->centre() - seed.centre()) / dy;
    x = match->centre();
    width = match->width();
    last = y;
  }
}

struct Line {
  double a = 0.0, b = 0.0, weight = 0.0;
};

// Weighted least squares of b = lean + spread * a; false when the lines start at one column.
bool fit_common_point(const std::vector<Line>& lines, double* lean, double* spread) {
  double sw = 0.0, sa = 0.0, sb = 0.0;
  for (const Line& l : lines) {
    sw += l.weight;
    sa += l.weight * l.a;
    sb += l.weight * l.b;
  }
  const double ma = sa / sw, mb = sb / sw;
  double saa = 0.0, sab = 0.0;
  for (const Line& l : lines) {
    saa += l.weight * (l.a - ma) * (l.a - ma);
    sab += l.weight * (l.a - ma) * (l.b - mb);
  }
  if (!(saa > 1.0)) {
    *spread = 0.0;
    *lean = mb;
    return false;
  }
  *spread = sab / saa;
  *lean = mb - *spread * ma;
  return true;
}

}  // namespace

std::optional<cv::Point2d> UprightWarp::vanishing_point() const {
  if (spread == 0.0) return std::nullopt;
  const double y = reference_row - 1.0 / spread;
  const double x = -lean / spread;
  if (!std::isfinite(x) || !std::isfinite(y)) return std::nullopt;
  return cv::Point2d(x, y);
}

std::optional<UprightWarp> stripe_lines(const std::vector<std::vector<RowRun>>& runs,
                                        const RowBand& band, const RegularityRules& regularity,
                                        const LineRules& rules) {
  if (band.height() < 1 || band.reference_row < band.top || band.reference_row >= band.bottom ||
      band.bottom > static_cast<int>(runs.size())) {
    return std::nullopt;
  }
  const std::vector<RowRun>& ref = runs[static_cast<std::size_t>(band.reference_row)];
  const RunChain chain = longest_regular_chain(ref, regularity);
  const double min_points =
      std::max(static_cast<double>(rules.min_points), rules.min_rows * band.height());
  std::vector<Line> lines;
  for (const std::size_t i : chain.runs) {
    std::vector<LinePoint> pts{{0.0, ref[i].centre()}};
    follow(runs, band, ref[i], -1, rules, &pts);
    follow(runs, band, ref[i], 1, rules, &pts);
    Line l;
    if (static_cast<double>(pts.size()) < min_points || !fit_line(pts, &l.a, &l.b)) continue;
    l.weight = static_cast<double>(pts.size());
    lines.push_back(l);
  }
  if (static_cast<int>(lines.size()) < rules.min_lines) return std::nullopt;

  UprightWarp warp;
  warp.reference_row = band.reference_row;
  fit_common_point(lines, &warp.lean, &warp.spread);
  if (lines.size() >= 3) {
    // One line followed onto a neighbour's runs would pull the point away: refit without the
    // lines that miss it by more than three times the median miss.
    std::vector<double> misses;
    misses.reserve(lines.size());
    for (const Line& l : lines) misses.push_back(std::fabs(l.b - (warp.lean + warp.spread * l.a)));
    std::vector<double> sorted = misses;
    std::sort(sorted.begin(), sorted.end());
    const double limit = std::max(3.0 * sorted[sorted.size() / 2], 0.01);
    std::vector<Line> kept;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (misses[i] <= limit) kept.push_back(lines[i]);
    }
    if (kept.size() >= 2 && kept.size() < lines.size()) {
      fit_common_point(kept, &warp.lean, &warp.spread);
    }
  }
  const double lowest = std::min(warp.scale(band.top), warp.scale(band.bottom - 1));
  if (!(lowest > 0.2) || !std::isfinite(warp.lean)) return std::nullopt;
  return warp;
}

}  // namespace cw::measure

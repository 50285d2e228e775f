#include "measure/second_opinion/stripe_length.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace cw::measure {
namespace {

// Share of white at the stripes' columns carried to row y; -1 when none falls inside the mask.
double row_share(const cv::Mat& mask, int y, const UprightWarp& warp,
                 const std::vector<RowRun>& stripes) {
  const std::uint8_t* row = mask.ptr<std::uint8_t>(y);
  int white = 0, seen = 0;
  for (const RowRun& r : stripes) {
    for (int u = r.start; u < r.end; ++u) {
      const double x = std::floor(warp.source_column(u, y) + 0.5);
      if (!(x >= 0.0 && x < mask.cols)) continue;
      ++seen;
      if (row[static_cast<int>(x)] == 255) ++white;
    }
  }
  return seen > 0 ? static_cast<double>(white) / seen : -1.0;
}

}  // namespace

RowBand stripe_length(const cv::Mat& mask, const RowBand& band, const UprightWarp& warp,
                      const std::vector<RowRun>& stripes, const LengthRules& rules) {
  RowBand out = band;
  if (band.height() < 1 || band.top < 0 || band.bottom > mask.rows) return out;
  double sum = 0.0;
  int rows = 0;
  for (int y = band.top; y < band.bottom; ++y) {
    const double s = row_share(mask, y, warp, stripes);
    if (s < 0.0) continue;
    sum += s;
    ++rows;
  }
  if (rows == 0) return out;
  const double wanted = rules.min_share * sum / rows;
  const int max_gap = std::max(1, static_cast<int>(rules.max_gap * mask.rows));
  for (const int step : {-1, 1}) {
    int last = step < 0 ? band.top : band.bottom - 1;
    for (int y = last + step; y >= 0 && y < mask.rows; y += step) {
      if (std::abs(y - last) > max_gap || !(warp.scale(y) > 0.2)) break;
      const double s = row_share(mask, y, warp, stripes);
      if (s >= wanted && s > 0.0) last = y;
    }
    if (step < 0) {
      out.top = last;
    } else {
      out.bottom = last + 1;
    }
  }
  return out;
}

}  // namespace cw::measure

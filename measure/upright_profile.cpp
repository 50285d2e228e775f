#include "measure/upright_profile.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace cw::measure {

std::vector<double> upright_profile(const cv::Mat& mask, const RowBand& band,
                                    const UprightWarp& warp) {
  const int cols = mask.cols;
  std::vector<int> white(static_cast<std::size_t>(cols), 0),
      seen(static_cast<std::size_t>(cols), 0);
  for (int y = std::max(band.top, 0); y < std::min(band.bottom, mask.rows); ++y) {
    const std::uint8_t* row = mask.ptr<std::uint8_t>(y);
    const double scale = warp.scale(y);
    const double shift = warp.lean * (y - warp.reference_row);
    for (int u = 0; u < cols; ++u) {
      const double x = std::floor(u * scale + shift + 0.5);
      // Also false for a NaN, so that no undefined cast can follow.
      if (!(x >= 0.0 && x < cols)) continue;
      const auto ui = static_cast<std::size_t>(u);
      ++seen[ui];
      if (row[static_cast<int>(x)] == 255) ++white[ui];
    }
  }
  std::vector<double> share(static_cast<std::size_t>(cols), 0.0);
  for (std::size_t u = 0; u < share.size(); ++u) {
    if (seen[u] > 0) share[u] = static_cast<double>(white[u]) / seen[u];
  }
  return share;
}

std::vector<double> beyond_band(const cv::Mat& mask, const RowBand& band, const UprightWarp& warp,
                                double margin, double offset) {
  const int height = band.height();
  const int gap = static_cast<int>(std::clamp(offset, 0.0, 10.0) * height);
  const int reach = std::max(1, static_cast<int>(std::clamp(margin, 0.0, 10.0) * height));
  // Rows where the warp turns the lines over or squeezes them to nothing are left out.
  const auto usable = [&](RowBand b) {
    b.top = std::max(b.top, 0);
    b.bottom = std::min(b.bottom, mask.rows);
    while (b.top < b.bottom && !(warp.scale(b.top) > 0.2)) ++b.top;
    while (b.bottom > b.top && !(warp.scale(b.bottom - 1) > 0.2)) --b.bottom;
    return b;
  };
  const RowBand above = usable(RowBand{band.top - gap - reach, band.top - gap, band.top});
  const RowBand below = usable(RowBand{band.bottom + gap, band.bottom + gap + reach, band.top});
  const std::size_t cols = static_cast<std::size_t>(mask.cols);
  const std::vector<double> up =
      above.height() > 0 ? upright_profile(mask, above, warp) : std::vector<double>(cols, 0.0);
  const std::vector<double> down =
      below.height() > 0 ? upright_profile(mask, below, warp) : std::vector<double>(cols, 0.0);
  std::vector<double> out(cols);
  for (std::size_t u = 0; u < cols; ++u) out[u] = std::min(up[u], down[u]);
  return out;
}

std::vector<double> without_through_lines(const std::vector<double>& profile,
                                          const std::vector<double>& beyond) {
  std::vector<double> out(profile.size());
  for (std::size_t u = 0; u < profile.size(); ++u) {
    out[u] = std::max(0.0, profile[u] - (u < beyond.size() ? beyond[u] : 0.0));
  }
  return out;
}

}  // namespace cw::measure

#include "measure/second_opinion/upright_profile.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace cw::measure {

UprightSampler::UprightSampler(const RowBand& rows, const UprightWarp& warp, cv::Size size)
    : size_(size), seen_(static_cast<std::size_t>(std::max(size.width, 0)), 0) {
  const int cols = size.width;
  for (int y = std::max(rows.top, 0); y < std::min(rows.bottom, size.height); ++y) {
    const double scale = warp.scale(y);
    const double shift = warp.lean * (y - warp.reference_row);
    if (!(scale > 0.0) || !std::isfinite(shift)) continue;
    // x = floor(u * scale + shift + 0.5) grows with u, so the columns whose sample lies inside
    // are one range.
    const auto sample = [&](int u) { return std::floor(u * scale + shift + 0.5); };
    int first = 0, last = cols;  // [first, last)
    while (first < cols && !(sample(first) >= 0.0)) ++first;
    while (last > first && !(sample(last - 1) < cols)) --last;
    if (first >= last) continue;
    Row row;
    row.y = y;
    row.first = first;
    row.x.reserve(static_cast<std::size_t>(last - first));
    for (int u = first; u < last; ++u) {
      row.x.push_back(static_cast<int>(sample(u)));
      ++seen_[static_cast<std::size_t>(u)];
    }
    rows_.push_back(std::move(row));
  }
}

std::vector<double> UprightSampler::profile(const cv::Mat& mask) const {
  std::vector<int> white(seen_.size(), 0);
  if (mask.size() == size_ && mask.type() == CV_8UC1) {
    for (const Row& r : rows_) {
      const std::uint8_t* row = mask.ptr<std::uint8_t>(r.y);
      int* w = white.data() + r.first;
      for (std::size_t i = 0; i < r.x.size(); ++i) w[i] += row[r.x[i]] == 255 ? 1 : 0;
    }
  }
  std::vector<double> share(seen_.size(), 0.0);
  for (std::size_t u = 0; u < share.size(); ++u) {
    if (seen_[u] > 0) share[u] = static_cast<double>(white[u]) / seen_[u];
  }
  return share;
}

std::vector<double> upright_profile(const cv::Mat& mask, const RowBand& band,
                                    const UprightWarp& warp) {
  return UprightSampler(band, warp, mask.size()).profile(mask);
}

BeyondRows beyond_rows(const RowBand& band, const UprightWarp& warp, int rows, double margin,
                       double offset) {
  const int height = band.height();
  const int gap = static_cast<int>(std::clamp(offset, 0.0, 10.0) * height);
  const int reach = std::max(1, static_cast<int>(std::clamp(margin, 0.0, 10.0) * height));
  // Rows where the warp turns the lines over or squeezes them to nothing are left out.
  const auto usable = [&](RowBand b) {
    b.top = std::max(b.top, 0);
    b.bottom = std::min(b.bottom, rows);
    while (b.top < b.bottom && !(warp.scale(b.top) > 0.2)) ++b.top;
    while (b.bottom > b.top && !(warp.scale(b.bottom - 1) > 0.2)) --b.bottom;
    return b;
  };
  return BeyondRows{usable(RowBand{band.top - gap - reach, band.top - gap, band.top}),
                    usable(RowBand{band.bottom + gap, band.bottom + gap + reach, band.top})};
}

std::vector<double> beyond_band(const std::vector<double>& above, const std::vector<double>& below,
                                std::size_t cols) {
  std::vector<double> out(cols, 0.0);
  if (above.size() < cols || below.size() < cols) return out;
  for (std::size_t u = 0; u < cols; ++u) out[u] = std::min(above[u], below[u]);
  return out;
}

std::vector<double> beyond_band(const cv::Mat& mask, const RowBand& band, const UprightWarp& warp,
                                double margin, double offset) {
  const BeyondRows b = beyond_rows(band, warp, mask.rows, margin, offset);
  const auto side = [&](const RowBand& rows) {
    return rows.height() > 0 ? upright_profile(mask, rows, warp) : std::vector<double>();
  };
  return beyond_band(side(b.above), side(b.below), static_cast<std::size_t>(mask.cols));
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

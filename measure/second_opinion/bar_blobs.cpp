#include "measure/second_opinion/bar_blobs.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>

namespace cw::measure {
namespace {

constexpr double kPi = 3.14159265358979323846;

// The pixels of one 8-connected patch, as indices y * cols + x.
using Patch = std::vector<int>;

std::vector<Patch> patches(const cv::Mat& mask, int min_pixels) {
  const int cols = mask.cols;
  const int rows = mask.rows;
  std::vector<std::uint8_t> seen(static_cast<std::size_t>(cols) * rows, 0);
  std::vector<Patch> out;
  std::vector<int> stack;
  for (int y = 0; y < rows; ++y) {
    const unsigned char* m = mask.ptr<unsigned char>(y);
    for (int x = 0; x < cols; ++x) {
      const int start = y * cols + x;
      if (m[x] == 0 || seen[start]) continue;
      Patch patch;
      seen[start] = 1;
      stack.assign(1, start);
      while (!stack.empty()) {
        const int at = stack.back();
        stack.pop_back();
        patch.push_back(at);
        const int py = at / cols;
        const int px = at % cols;
        for (int dy = -1; dy <= 1; ++dy) {
          const int ny = py + dy;
          if (ny < 0 || ny >= rows) continue;
          const unsigned char* row = mask.ptr<unsigned char>(ny);
          for (int dx = -1; dx <= 1; ++dx) {
            const int nx = px + dx;
            if (nx < 0 || nx >= cols || row[nx] == 0) continue;
            const int n = ny * cols + nx;
            if (seen[n]) continue;
            seen[n] = 1;
            stack.push_back(n);
          }
        }
      }
      if (static_cast<int>(patch.size()) >= min_pixels) out.push_back(std::move(patch));
    }
  }
  return out;
}

// A patch's shape: its principal direction and its extents along and across it.
BarBlob shape_of(const Patch& patch, int cols, int rows) {
  BarBlob b;
  b.pixels = static_cast<int>(patch.size());
  double sx = 0.0;
  double sy = 0.0;
  for (int at : patch) {
    const int row = at / cols;  // the pixel's row and column in the mask
    sx += at % cols;
    sy += row;
  }
  const double n = static_cast<double>(patch.size());
  const double mx = sx / n;
  const double my = sy / n;
  double cxx = 0.0;
  double cxy = 0.0;
  double cyy = 0.0;
  for (int at : patch) {
    const int row = at / cols;
    const double dx = at % cols - mx;
    const double dy = row - my;
    cxx += dx * dx;
    cxy += dx * dy;
    cyy += dy * dy;
  }
  const double angle = 0.5 * std::atan2(2.0 * cxy, cxx - cyy);
  cv::Point2d u(std::cos(angle), std::sin(angle));
  if (u.x < 0.0 || (u.x == 0.0 && u.y < 0.0)) u = -u;
  const cv::Point2d v(-u.y, u.x);
  double a0 = 1e300;
  double a1 = -1e300;
  double c0 = 1e300;
  double c1 = -1e300;
  for (int at : patch) {
    const int x = at % cols;
    const int y = at / cols;
    if (x == 0 || y == 0 || x == cols - 1 || y == rows - 1) b.touches_border = true;
    const double dx = x - mx;
    const double dy = y - my;
    const double a = dx * u.x + dy * u.y;
    const double c = dx * v.x + dy * v.y;
    a0 = std::min(a0, a);
    a1 = std::max(a1, a);
    c0 = std::min(c0, c);
    c1 = std::max(c1, c);
  }
  b.along = u;
  b.length = a1 - a0 + 1.0;
  b.extent = c1 - c0 + 1.0;
  b.thickness = n / b.length;
  const double am = 0.5 * (a0 + a1);
  const double cm = 0.5 * (c0 + c1);
  b.center = cv::Point2d(mx + am * u.x + cm * v.x, my + am * u.y + cm * v.y);
  return b;
}

bool bar_like(const BarBlob& b, int longer_side, const BarBlobRules& rules) {
  const double fill = static_cast<double>(b.pixels) / (b.length * b.extent);
  return b.length >= rules.min_length * longer_side &&
         b.length >= rules.min_elongation * b.thickness && fill >= rules.min_fill;
}

bool block_like(const BarBlob& b, int longer_side, const BarBlobRules& rules) {
  const double fill = static_cast<double>(b.pixels) / (b.length * b.extent);
  return std::min(b.length, b.extent) >= rules.min_block_side * longer_side &&
         fill >= rules.min_block_fill;
}

double degrees_apart(cv::Point2d a, cv::Point2d b) {
  const double c = std::min(1.0, std::abs(a.x * b.x + a.y * b.y));
  return std::acos(c) * 180.0 / kPi;
}

// Whether two pieces lie on one line, end to end.
bool one_bar(const BarBlob& a, const BarBlob& b, const BarBlobRules& rules) {
  if (degrees_apart(a.along, b.along) > rules.join_degrees) return false;
  const cv::Point2d d = b.center - a.center;
  const cv::Point2d v(-a.along.y, a.along.x);
  const double across = std::abs(d.x * v.x + d.y * v.y);
  if (across > rules.join_offset * std::max(a.thickness, b.thickness)) return false;
  const double along = std::abs(d.x * a.along.x + d.y * a.along.y);
  const double gap = along - 0.5 * (a.length + b.length);
  return gap <= rules.join_gap * std::min(a.length, b.length);
}

}  // namespace

std::vector<cv::Point2d> BarBlob::corners() const {
  const cv::Point2d u = along * (0.5 * length);
  const cv::Point2d v = cv::Point2d(-along.y, along.x) * (0.5 * extent);
  return {center - u - v, center + u - v, center + u + v, center - u + v};
}

double BarBlob::half_extent(cv::Point2d dir) const {
  const double a = std::abs(dir.x * along.x + dir.y * along.y);
  const double c = std::abs(-dir.x * along.y + dir.y * along.x);
  return 0.5 * (a * length + c * extent);
}

std::vector<BarBlob> bar_blobs(const cv::Mat& mask, const BarBlobRules& rules) {
  std::vector<BarBlob> out;
  if (mask.empty() || mask.type() != CV_8UC1) return out;
  const int longer = std::max(mask.cols, mask.rows);
  std::vector<Patch> all = patches(mask, rules.min_pixels);
  std::vector<BarBlob> shapes;
  std::vector<int> of;  // the patch of each shape
  for (std::size_t i = 0; i < all.size(); ++i) {
    shapes.push_back(shape_of(all[i], mask.cols, mask.rows));
    of.push_back(static_cast<int>(i));
  }
  // Pieces that are bar-like on their own, or that join a bar-like piece, make bars together.
  std::vector<int> group(shapes.size());
  std::iota(group.begin(), group.end(), 0);
  const auto root = [&group](int i) {
    while (group[i] != i) i = group[i] = group[group[i]];
    return i;
  };
  for (std::size_t i = 0; i < shapes.size(); ++i) {
    const bool long_i = shapes[i].length >= rules.min_elongation * shapes[i].thickness;
    for (std::size_t j = i + 1; j < shapes.size(); ++j) {
      const bool long_j = shapes[j].length >= rules.min_elongation * shapes[j].thickness;
      if (!long_i && !long_j) continue;
      if (one_bar(shapes[i], shapes[j], rules))
        group[root(static_cast<int>(j))] = root(static_cast<int>(i));
    }
  }
  std::vector<Patch> joined(shapes.size());
  for (std::size_t i = 0; i < shapes.size(); ++i) {
    Patch& to = joined[root(static_cast<int>(i))];
    to.insert(to.end(), all[of[i]].begin(), all[of[i]].end());
  }
  for (Patch& p : joined) {
    if (p.empty()) continue;
    BarBlob b = shape_of(p, mask.cols, mask.rows);
    b.elongated = bar_like(b, longer, rules);
    if (b.elongated || block_like(b, longer, rules)) out.push_back(b);
  }
  std::sort(out.begin(), out.end(), [](const BarBlob& a, const BarBlob& b) {
    if (a.pixels != b.pixels) return a.pixels > b.pixels;
    if (a.center.y != b.center.y) return a.center.y < b.center.y;
    return a.center.x < b.center.x;
  });
  return out;
}

}  // namespace cw::measure

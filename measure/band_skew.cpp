#include "measure/band_skew.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include <opencv2/imgproc.hpp>

namespace cw::measure {
namespace {

// A column's shift, bounded so that no cast can go wrong on absurd slopes.
int shift_of(double skew, int x, int cols) {
  // The band's middle column is a whole column: cols / 2 rounds down on purpose.
  const double s = std::floor(skew * (x - cols / 2) + 0.5);  // NOLINT(bugprone-integer-division)
  if (!(s > -1e6)) return -1000000;
  if (!(s < 1e6)) return 1000000;
  return static_cast<int>(s);
}

// The score of one slope on the column counts of `coarse` (white per pixel, as integers).
double score(const cv::Mat& counts, double skew, int window) {
  const int cols = counts.cols, rows = counts.rows;
  int lowest = 0, highest = 0;
  for (const int x : {0, cols - 1}) {
    lowest = std::min(lowest, shift_of(skew, x, cols));
    highest = std::max(highest, shift_of(skew, x, cols));
  }
  const int height = rows + highest - lowest;
  std::vector<double> row(static_cast<std::size_t>(height), 0.0);
  for (int x = 0; x < cols; ++x) {
    const int to = highest - shift_of(skew, x, cols);
    for (int y = 0; y < rows; ++y) {
      // y + to is a row of the band, never negative and far below the range of int.
      row[static_cast<std::size_t>(y + to)] +=  // NOLINT(bugprone-misplaced-widening-cast)
          counts.at<std::uint8_t>(y, x);
    }
  }
  // Sums over `window` rows, by a running sum.
  double total = 0.0, running = 0.0;
  for (int y = 0; y < height + window; ++y) {
    if (y < height) running += row[static_cast<std::size_t>(y)];
    if (y >= window) running -= row[static_cast<std::size_t>(y - window)];
    total += running * running;
  }
  return total;
}

}  // namespace

double band_skew(const cv::Mat& mask, const SkewRules& rules) {
  if (mask.empty() || cv::countNonZero(mask) == 0) return 0.0;
  // A quarter of the mask's size is plenty for a slope and keeps the search cheap.
  cv::Mat small;
  cv::resize(mask, small, cv::Size(std::max(1, mask.cols / 4), std::max(1, mask.rows / 4)), 0, 0,
             cv::INTER_AREA);
  const int window = std::max(1, static_cast<int>(rules.smoothing * small.rows));
  // The slope is in rows per column, the same at any scale.
  const auto best_in = [&](double from, double to, double step, double start) {
    double best = start, best_score = score(small, start, window);
    const int steps = static_cast<int>(std::floor((to - from) / step + 0.5));
    for (int i = 0; i <= steps; ++i) {
      const double s = from + i * step;
      const double v = score(small, s, window);
      if (v > best_score || (v == best_score && std::fabs(s) < std::fabs(best))) {
        best = s;
        best_score = v;
      }
    }
    return best;
  };
  const double coarse = best_in(-rules.max_slope, rules.max_slope, rules.coarse_step, 0.0);
  return best_in(coarse - rules.coarse_step, coarse + rules.coarse_step, rules.fine_step, coarse);
}

std::vector<int> skew_shifts(double skew, int cols) {
  std::vector<int> out(static_cast<std::size_t>(std::max(cols, 0)));
  for (int x = 0; x < cols; ++x) out[static_cast<std::size_t>(x)] = shift_of(skew, x, cols);
  return out;
}

cv::Mat level_band(const cv::Mat& mask, const std::vector<int>& shifts) {
  int lowest = 0, highest = 0;
  for (const int s : shifts) {
    lowest = std::min(lowest, s);
    highest = std::max(highest, s);
  }
  cv::Mat out = cv::Mat::zeros(mask.rows + highest - lowest, mask.cols, CV_8UC1);
  for (int x = 0; x < mask.cols && x < static_cast<int>(shifts.size()); ++x) {
    const int to = highest - shifts[static_cast<std::size_t>(x)];
    for (int y = 0; y < mask.rows; ++y)
      out.at<std::uint8_t>(y + to, x) = mask.at<std::uint8_t>(y, x);
  }
  return out;
}

}  // namespace cw::measure

#pragma once
// How steeply the crossing's band runs across the stretched window. A camera's roll of a few
// degrees becomes a steep slant once the window's few rows are stretched to the photo's height;
// shifting each column up or down by the slant lays the band level again, so that each row
// crosses every stripe.

#include <vector>

#include <opencv2/core.hpp>

namespace cw::measure {

struct SkewRules {
  double max_slope = 1.2;  // rows per column, either way
  double coarse_step = 0.05;
  double fine_step = 0.01;
  double smoothing = 0.05;  // rows summed around each row, as a share of the mask's rows
};

// The slope s (rows per column, positive when the band falls to the right) that lays the paint of
// a CV_8UC1 mask in the fewest rows: each column x shifted up by s * (x - cols / 2), the white
// of each row counted, the counts summed over a window of rows (so that a thin line laid flat
// does not outweigh the band) and squared. The best coarse step, then the best fine step around
// it, the smaller |s| on a tie. 0 for a mask without white.
double band_skew(const cv::Mat& mask, const SkewRules& rules);

// The rows a column moves up when the band of slope `skew` is laid level:
// round(skew * (x - cols / 2)) for every column x of a mask of `cols` columns.
std::vector<int> skew_shifts(double skew, int cols);

// The CV_8UC1 image with each column x moved up by shifts[x] and everything moved down by the
// largest shift, on a canvas tall enough to hold every pixel (rows + largest - smallest shift);
// uncovered pixels are 0. Row y of column x lands on row y - shifts[x] + largest shift.
cv::Mat level_band(const cv::Mat& mask, const std::vector<int>& shifts);

}  // namespace cw::measure

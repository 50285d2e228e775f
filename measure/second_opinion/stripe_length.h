#pragma once
// How far the stripes reach along their lines: the rows of the whole stripes, not only of the
// rows where they formed a clean chain.

#include <vector>

#include <opencv2/core.hpp>

#include "measure/second_opinion/stripe_band.h"
#include "measure/second_opinion/stripe_lines.h"

namespace cw::measure {

struct LengthRules {
  double min_share = 0.3;  // a row belongs to the stripes when its share of white on them is at
                           // least this share of the band's
  double max_gap = 0.02;   // rows that do not, as a share of the mask's rows, bridged at most
};

// The band extended up and down, row by row, for as long as rows on the stripes keep
// min_share of the band's mean share of white (gaps of max_gap rows, at least 1, bridged), and
// the rows stay where the warp's scale is above 0.2. A row's share is taken at the pixels the
// warp carries the reference row's columns of `stripes` to (the runs of the reference row);
// pixels outside the CV_8UC1 mask do not count.
RowBand stripe_length(const cv::Mat& mask, const RowBand& band, const UprightWarp& warp,
                      const std::vector<RowRun>& stripes, const LengthRules& rules);

}  // namespace cw::measure

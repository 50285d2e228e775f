#pragma once
// The share of paint in each column of the band once its stripes stand upright.

#include <vector>

#include <opencv2/core.hpp>

#include "measure/stripe_band.h"
#include "measure/stripe_lines.h"

namespace cw::measure {

// For every column u of the reference row, the share of white (255) among the band's rows on the
// line through u: row y is sampled at the pixel nearest warp.source_column(u, y); rows where that
// falls outside the CV_8UC1 mask do not count, and a column without any row has share 0. One
// entry per column of the mask.
std::vector<double> upright_profile(const cv::Mat& mask, const RowBand& band,
                                    const UprightWarp& warp);

// The paint that runs on along the lines beyond the band: for every column, the smaller of the
// profiles of the rows above the band and of the rows below it, each `margin` times the band's
// height and starting `offset` times its height away from it. A stripe ends with the band, while
// a kerb, a verge or a lane line along the road goes on past both of its ends. A side without
// rows inside the mask counts 0, so that only paint seen on both sides is taken away.
std::vector<double> beyond_band(const cv::Mat& mask, const RowBand& band, const UprightWarp& warp,
                                double margin, double offset);

// The profile less what runs on beyond the band, never below 0.
std::vector<double> without_through_lines(const std::vector<double>& profile,
                                          const std::vector<double>& beyond);

}  // namespace cw::measure

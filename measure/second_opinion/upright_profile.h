#pragma once
// The share of paint in each column of the band once its stripes stand upright.

#include <vector>

#include <opencv2/core.hpp>

#include "measure/second_opinion/stripe_band.h"
#include "measure/second_opinion/stripe_lines.h"

namespace cw::measure {

// Where the line through each column u of the reference row crosses each row of `rows`: row y
// is sampled at the pixel nearest warp.source_column(u, y), and rows where that falls outside a
// mask of `size` do not count for u. Worked out once and read for every mask of that size.
class UprightSampler {
 public:
  UprightSampler(const RowBand& rows, const UprightWarp& warp, cv::Size size);

  // For every column u, the share of white (255) among the samples of u in the CV_8UC1 `mask`
  // (of the sampler's size); 0 for a column without any sample.
  std::vector<double> profile(const cv::Mat& mask) const;

 private:
  struct Row {
    int y = 0;
    int first = 0;       // the columns u from first to first + x.size() - 1 have samples
    std::vector<int> x;  // their sample columns
  };
  cv::Size size_;
  std::vector<Row> rows_;
  std::vector<int> seen_;  // samples per column
};

// The profile of the band's rows of a CV_8UC1 mask: UprightSampler(band, warp, mask.size()).
std::vector<double> upright_profile(const cv::Mat& mask, const RowBand& band,
                                    const UprightWarp& warp);

// The rows above and below the band where paint that runs on past it is sought: each `margin`
// times the band's height, `offset` times its height away from it, inside the `rows` of the mask
// and where the warp's scale is above 0.2. Either may be empty.
struct BeyondRows {
  RowBand above;
  RowBand below;
};
BeyondRows beyond_rows(const RowBand& band, const UprightWarp& warp, int rows, double margin,
                       double offset);

// The paint that runs on along the lines beyond the band: for every column, the smaller of the
// profiles of the rows above and of the rows below (beyond_rows). A stripe ends with the band,
// while a kerb, a verge or a lane line along the road goes on past both of its ends. A side
// without rows counts 0, so that only paint seen on both sides is taken away.
std::vector<double> beyond_band(const cv::Mat& mask, const RowBand& band, const UprightWarp& warp,
                                double margin, double offset);
// The same from the two sides' profiles (empty for a side without rows).
std::vector<double> beyond_band(const std::vector<double>& above, const std::vector<double>& below,
                                std::size_t cols);

// The profile less what runs on beyond the band, never below 0.
std::vector<double> without_through_lines(const std::vector<double>& profile,
                                          const std::vector<double>& beyond);

}  // namespace cw::measure

#pragma once
// The bar-shaped patches of a paint mask: each 8-connected patch that is long, narrow and fills
// the rectangle around it, as a painted bar does; lettering, arrows, cycle symbols and blots do
// not. A distant crossing seen from the carriageway foreshortens its bars into blocks, so a
// patch that fills its rectangle well is kept as a block too. Pieces of one bar broken by wear
// or by someone standing on it are joined again.

#include <vector>

#include <opencv2/core.hpp>

namespace cw::measure {

struct BarBlobRules {
  int min_pixels = 30;          // smaller patches are noise
  double min_length = 0.04;     // a bar is at least this share of the mask's longer side long
  double min_elongation = 1.7;  // and at least this many times longer than it is thick
  double min_fill = 0.45;       // its pixels fill at least this share of its rectangle
  // A block is shorter than that, at least this share of the longer side on its shorter side,
  // and fills its rectangle better.
  double min_block_side = 0.012;
  double min_block_fill = 0.65;
  // Pieces at most this many degrees apart whose middles lie within this share of their
  // thickness of one line, and whose ends are at most this share of the shorter apart, are one
  // bar.
  double join_degrees = 8.0;
  double join_offset = 0.6;
  double join_gap = 0.35;
};

// One bar in mask pixels ((0, 0) the centre of the top-left pixel).
struct BarBlob {
  cv::Point2d center;      // the middle of its rectangle
  cv::Point2d along;       // unit vector along the bar, x >= 0 (y > 0 for an upright bar)
  double length = 0.0;     // extent along `along`, pixels
  double thickness = 0.0;  // mean thickness: pixels over length
  double extent = 0.0;     // full extent across the bar, pixels
  int pixels = 0;
  bool touches_border = false;  // some pixel lies on the mask's first or last row or column
  bool elongated = false;       // a bar by its shape; else a block whose direction is unsure
  // Half the extent of its rectangle along the unit vector `dir`.
  double half_extent(cv::Point2d dir) const;
  // The bar's rectangle, clockwise as cv::RotatedRect gives it.
  std::vector<cv::Point2d> corners() const;
};

// The bars of a CV_8UC1 mask (non-zero is paint), largest first (ties by position). The same
// on any number of threads.
std::vector<BarBlob> bar_blobs(const cv::Mat& mask, const BarBlobRules& rules);

}  // namespace cw::measure

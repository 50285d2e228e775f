#pragma once
// The stripes' lines through the band, where they meet (their vanishing point), and the warp that
// stands the stripes upright.

#include <optional>
#include <vector>

#include <opencv2/core.hpp>

#include "measure/second_opinion/stripe_band.h"

namespace cw::measure {

// Lines x = a + b * (y - reference_row) through a common point, in pixel-centre coordinates of
// the mask: a line's lean b depends on where it crosses the reference row, b = lean + spread * a.
// Lines through one point (x_v, y_v) have spread = 1 / (reference_row - y_v) and
// lean = -x_v * spread; parallel lines have spread 0.
struct UprightWarp {
  double reference_row = 0.0;
  double lean = 0.0;
  double spread = 0.0;

  // How wide row y is drawn, relative to the reference row: 1 + spread * (y - reference_row).
  double scale(double y) const { return 1.0 + spread * (y - reference_row); }
  // The column of row y on the line that crosses the reference row at column u.
  double source_column(double u, double y) const {
    return u * scale(y) + lean * (y - reference_row);
  }
  // Where the lines meet, (x, y); none for parallel lines.
  std::optional<cv::Point2d> vanishing_point() const;
};

struct LineRules {
  double match_distance = 0.5;  // a run continues a line within this share of its width
  double width_change = 2.2;    // wider over narrower run of one line, at most
  double max_miss = 0.25;       // rows in a row without a match, as a share of the band, at most
  double min_rows = 0.3;        // rows with a match, as a share of the band, at least
  int min_points = 5;           // and at least this many
  int min_lines = 3;
};

// Follows the runs of the reference row's chain up and down through the band, fits a line to
// each, and fits the common point to the lines (weighted by their rows, refitted once without
// the lines that miss it by far). A single line, or lines that all start at one column, lean
// together without spreading. std::nullopt when fewer than min_lines lines hold, or when the
// lines would meet inside the band (a row of scale 0.2 or less). `runs` holds the runs of every
// row of the mask, as for stripe_band.
std::optional<UprightWarp> stripe_lines(const std::vector<std::vector<RowRun>>& runs,
                                        const RowBand& band, const RegularityRules& regularity,
                                        const LineRules& rules);

}  // namespace cw::measure

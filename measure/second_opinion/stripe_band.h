#pragma once
// The rows of the stretched window that cross the stripes: rows holding a chain of white runs of
// regular width and spacing, the way a row through a crossing looks and a row through road,
// kerbs, cars or lone lines does not.

#include <cstddef>
#include <optional>
#include <vector>

#include <opencv2/core.hpp>

namespace cw::measure {

// White (255) pixels of one row, columns start to end - 1 (end exclusive).
struct RowRun {
  int start = 0;
  int end = 0;

  int width() const { return end - start; }
  double centre() const { return (start + end - 1) / 2.0; }  // pixel-centre column
};

// The runs of a CV_8UC1 mask's row, left to right, at least `min_width` pixels wide.
std::vector<RowRun> row_runs(const cv::Mat& mask, int row, int min_width);

// A chain of runs, left to right: the indices `runs` into the row's runs, which may skip a few
// (fragments of a worn stripe, specks between two stripes).
struct RunChain {
  std::size_t first = 0;  // runs.front()
  std::size_t count = 0;  // runs.size()
  std::vector<std::size_t> runs;
  double period = 0.0;  // mean distance between neighbouring centres, pixels; 0 below 2 runs
};

// How alike neighbouring stripes must be. Widths and gaps of a crossing change slowly along it
// (perspective), so each rule compares neighbours only.
struct RegularityRules {
  double width_ratio = 2.0;   // wider over narrower of two neighbours, at most
  double period_ratio = 1.4;  // longer over shorter of two successive centre distances, at most
  double gap_low = 0.25;      // the gap between two neighbours over their mean width, at least
  double gap_high = 4.0;      // ... and at most
  int skip = 2;               // runs a chain may pass over between two of its members
};

// The longest chain of runs, each the next member after at most `skip` others, in which every
// neighbouring pair of members keeps the rules; of chains of equal length the one that ends
// leftmost. An empty list gives count 0, a single run count 1.
RunChain longest_regular_chain(const std::vector<RowRun>& runs, const RegularityRules& rules);

// Rows top to bottom - 1 of the mask, and the row whose chain the stripe lines start from.
struct RowBand {
  int top = 0;
  int bottom = 0;  // exclusive
  int reference_row = 0;

  int height() const { return bottom - top; }
};

struct BandRules {
  RegularityRules regularity;
  int min_chain = 3;           // runs in a row's chain for the row to cross the stripes
  int min_run_width = 2;       // narrower runs are noise
  double max_gap = 0.04;       // rows without a chain inside a band, as a share of the mask's rows
  double period_change = 1.3;  // longer over shorter period of two rows of one band, at most
  int min_rows = 3;            // rows with a chain in a band, at least
};

// The band of rows crossing the stripes. Rows whose chain holds at least min_chain runs are
// grouped into bands: a row joins the latest band whose last row lies at most max_gap above it
// (at least 2 rows) and whose last chain has a period within period_change of its own (a worn
// crossing shows its chains in different places from row to row); otherwise it starts a band. The
// band with the most runs in its chains wins (the upper one on a tie); its reference row is the row
// with the longest chain, nearest the band's middle on a tie. std::nullopt when no band has
// min_rows rows with a chain. `runs` holds row_runs(mask, y, min_run_width) for every row y.
std::optional<RowBand> stripe_band(const std::vector<std::vector<RowRun>>& runs,
                                   const BandRules& rules);

}  // namespace cw::measure

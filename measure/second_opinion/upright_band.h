#pragma once
// Upright bars seen along the rows of a paint mask: the band of rows that each cross the same
// regular run of bars, as a crossing seen from the carriageway shows it. Far off, its bars are
// foreshortened into blocks or slanted parallelograms whose own direction says little, while
// every row through them still crosses bar, gap, bar, ... in a steady rhythm.

#include <optional>
#include <vector>

#include <opencv2/core.hpp>

namespace cw::measure {

struct UprightRules {
  int min_bars = 4;
  int min_width = 2;  // narrower runs of a row are noise
  // Neighbouring runs of a row: the wider at most this many times the narrower, the gap between
  // them this share of their mean width, neighbouring gaps the larger at most this many times the
  // smaller.
  double max_width_ratio = 2.2;
  double min_gap = 0.3;
  double max_gap = 2.6;
  double max_gap_ratio = 2.0;
  int min_rows = 5;  // the band is at least this many rows high
  // and at least this share of the bars' mean width (foreshortened bars are low, not flat).
  double min_height = 0.35;
  // A row of the band crosses at least this many bars in a regular run (wear hides some).
  int min_row_bars = 3;
  // A bar shows on at least this share of the band's rows.
  double min_presence = 0.5;
  // Paint on at least this share of the rows, within this many spacings beyond an end bar,
  // leaves the run's end unsure: a further bar, worn or broken, lies about one spacing on,
  // while an edge line or a kerb that runs beside the crossing mostly lies farther.
  double min_presence_beyond = 0.2;
  double beyond = 1.4;
  // An end bar of the run, or paint past it, painted along its own drift on at least this share
  // of as many rows again above and below the band runs on past it: an edge or lane line beside
  // the crossing, which is neither counted nor taken for a further bar.
  double min_line_share = 0.6;
  // Above and below the band, over its columns, paint covers at most this share: a crossing
  // lies on the road, where a facade's windows lie in a wall.
  double max_paint_around = 0.3;
};

// A run of one row: columns start .. end - 1.
struct BandRun {
  int start = 0;
  int end = 0;
};

struct UprightBand {
  int top = 0;
  int bottom = 0;  // exclusive
  int count = 0;
  std::vector<BandRun> top_runs;     // each bar's run on the first row it shows on
  std::vector<BandRun> bottom_runs;  // and on the last
  bool cut_left = false;             // the first bar runs into the mask's first column
  bool cut_right = false;            // the last into its last column
  bool unsure = false;               // paint beyond an end may be a further bar
};

// The longest regular run of runs of one row of a CV_8UC1 mask (non-zero is paint); empty where
// it has fewer than two.
std::vector<BandRun> regular_runs(const cv::Mat& mask, int row, const UprightRules& rules);

// The band of upright bars in the mask with the most bars times rows, or none.
std::optional<UprightBand> upright_band(const cv::Mat& mask, const UprightRules& rules);

// The mask (or any CV_8UC1 image) sheared so that the line through (cols / 2, y) falling `slope`
// rows per column to the right becomes row y + pad, where pad = ceil(|slope| * cols / 2): a band
// that lies aslant in the photo lies level in it. Beyond the mask the sheared rows hold no paint.
struct ShearedMask {
  cv::Mat mask;
  double slope = 0.0;
  int pad = 0;
  // A point of the sheared mask in the mask's own pixels.
  cv::Point2d unsheared(cv::Point2d p) const;
};
ShearedMask sheared(const cv::Mat& mask, double slope);

}  // namespace cw::measure

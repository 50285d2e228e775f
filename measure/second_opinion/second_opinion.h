#pragma once
// A second, independent count of the stripes in the stretched window, with its own wear estimate
// and how far its variants back the printed count. It shares neither the masks nor the run
// counting with the measurement that prints the results line, so where the two agree the printed
// count is likely right.

#include <optional>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "measure/second_opinion/band_skew.h"
#include "measure/second_opinion/stripe_band.h"
#include "measure/second_opinion/stripe_lattice.h"
#include "measure/second_opinion/stripe_length.h"
#include "measure/second_opinion/stripe_lines.h"
#include "measure/second_opinion/stripe_plateaus.h"

namespace cw::measure {

// The parameters of the second count. Every combination of one background width, one threshold
// fraction and one plateau level is a variant; the middle entry of each list makes the central
// variant.
struct SecondOpinionParams {
  SecondOpinionParams();  // the lists below as their comments give them

  // Segment of the row opening that finds the road under the stripes, as a share of the
  // half-resolution width; wider than any stripe, narrow enough to follow shadows.
  std::vector<double> background_widths;  // 0.125, 0.17, 0.25
  // Paint is contrast above this fraction of the bright level.
  std::vector<double> threshold_fractions;  // 0.4, 0.55, 0.7
  // A stripe is a plateau of the upright profile at or above this fraction of the share of paint
  // on the stripes of the reference row.
  std::vector<double> plateau_levels;  // 0.35, 0.5, 0.65
  double bright_share = 0.9;           // the bright level leaves this share of the pixels below it
  int min_bright = 20;                 // a window whose brightest 1 % stand out less has no paint
  // Plateaus narrower than this share of the reference row's stripes are fine marks, no stripes.
  double fine = 0.3;
  double join = 0.15;        // plateaus closer than this share of their two widths are one stripe
  double beyond = 0.3;       // rows beyond the band, as a share of its height, where paint
  double beyond_gap = 0.05;  // that runs on along the lines is sought, this share off it
  double bridge = 0.01;      // breaks along a stripe up to this share of the rows are bridged
                             // when the band and the lines are sought
  int min_stripes = 3;
  // The rows whose chains make the band are at least this share of the window's height (and at
  // least 6).
  double min_band = 0.05;
  // The stripes' mean share of paint lies at least this much above their gaps'.
  double min_contrast = 0.15;
  // Lines that meet farther than this many window heights away are taken for parallel.
  double parallel_beyond = 50.0;
  BandRules band;
  SkewRules skew;
  LineRules lines;
  LengthRules length;
  SequenceRules sequence;
  LatticeRules lattice;
};

// The band of the stretched window that holds the stripes: at its middle column (cols / 2) the
// rows top to bottom - 1, and at column x the same rows moved down by slope * (x - cols / 2).
struct WindowBand {
  int top = 0;
  int bottom = 0;      // exclusive
  double slope = 0.0;  // rows per column, positive when the band falls to the right
};

struct SecondOpinion {
  // Painted stripes: the count most variants found (on a tie the central variant's, else the
  // smallest); none when no variant counts (see `reason`).
  std::optional<int> count;
  // Share of all variants, 0 to 1, whose count is the printed count minus one (the printed count
  // reads one more than the painted stripes on a standard crossing); none without a printed
  // count.
  std::optional<double> confidence;
  // Share of the upright stripes' area, 0 to 1, that holds no paint: the median of the variants
  // that found `count`; none without a count.
  std::optional<double> wear;
  // The rows and the vanishing point of the stripes' lines that the variants used, in pixels of
  // the stretched window ((0, 0) the centre of its top-left pixel). No vanishing point for
  // parallel stripes; neither when no band was found.
  std::optional<WindowBand> band;
  std::optional<cv::Point2d> vanishing_point;
  // Each variant's count, background widths outermost, then threshold fractions, then levels;
  // the central variant is the middle one.
  std::vector<std::optional<int>> variant_counts;
  // Why there is no count, in a few words (the central variant's reason); empty with a count.
  std::string reason;
};

// The second opinion on a stretched window (CV_8UC3) and the printed count of its photo (none
// for an ERROR line). Never fails: an empty, tiny, grey or featureless window gives no count and
// a reason. Only running out of memory is thrown, as OutOfMemory, because it ends the run. The
// result is the same on any number of threads.
SecondOpinion second_opinion(const cv::Mat& img_resize, std::optional<int> printed_count,
                             const SecondOpinionParams& params);
// The same with the default parameters.
SecondOpinion second_opinion(const cv::Mat& img_resize, std::optional<int> printed_count);

// The share of all its variants, 0 to 1, whose count is the opinion's count: how far its
// variants agree among themselves, whatever the printed count. None without a count.
std::optional<double> variant_agreement(const SecondOpinion& opinion);

}  // namespace cw::measure

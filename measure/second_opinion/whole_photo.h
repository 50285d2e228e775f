#pragma once
// A count of the crossing's bars in the whole photo, without the templates and at any
// orientation: an independent look beside the counts made inside the template window, so that
// where the two agree exactly the count can be trusted. It gives a count only where the run of
// bars is clear from end to end; where it is unsure it gives none and says why.

#include <array>
#include <optional>
#include <string>

#include <opencv2/core.hpp>

#include "measure/second_opinion/bar_blobs.h"
#include "measure/second_opinion/bar_chain.h"
#include "measure/second_opinion/paint_contrast.h"
#include "measure/second_opinion/upright_band.h"

namespace cw::measure {

struct WholePhotoParams {
  PaintContrastRules paint;
  BarBlobRules blobs;
  BarChainRules chain;
  UprightRules upright;  // its min_bars is this min_bars
  // Upright bars are sought along rows falling up to this many rows per column either way, in
  // this many steps each way: the band of a crossing seen aslant.
  double max_slope = 0.3;
  int slope_steps = 12;
  int min_bars = 4;   // fewer bars side by side are no crossing to count
  int min_side = 32;  // a photo whose shorter side is smaller is not searched
  // Beyond each end of the run, where the next bar would lie: paint over at least this share of
  // the place means the run may go on (bars merged or broken), so no count is given. Kerbs,
  // paving and the texture of worn asphalt cover less.
  double beyond_paint = 0.55;
  // Where that next bar would be thinner than this many working pixels, paint over this share
  // of its place already means bars too thin to tell apart.
  double min_thickness = 3.0;
  double beyond_thin_paint = 0.25;
  // A place whose mean luminance stands out from the road just before and after it by this
  // share of the bars' contrast with their gaps, and by this many grey levels, is paint too: a
  // faint, worn or shaded bar that the mask lost.
  double beyond_lighter = 0.1;
  double beyond_levels = 6.0;
  // A painted place past an end that stands out from what lies past it by less than a faint bar
  // does (beyond_lighter), after a gap of road darker than it by at least this share of the
  // bars' contrast, is the edge of a wider light region, the kerb or the pavement, where the
  // crossing ends.
  double kerb_gap = 0.2;
  // A place at least this share inside the photo, the inside part painted over at least this
  // share, is a bar cut by the edge.
  double cut_inside = 0.05;
  double cut_paint = 0.6;
  // A place at least this share inside the photo is looked at; less, and the run ends at the
  // photo's edge.
  double beyond_inside = 0.4;
  // The run's bars together are at least this long along them, as a share of the working
  // image's longer side.
  double min_run_length = 0.08;
  // The band window (WholePhotoCrossing::band_window) reaches this share of the band's height
  // above and below it.
  double band_window_margin = 0.5;
};

struct WholePhotoCrossing {
  std::optional<int> count;        // painted bars of the main crossing, those cut by the edge too
  std::optional<int> cut_by_edge;  // of them, the end bars that the photo's edge cuts
  std::optional<int> in_window;    // of them, those wholly inside the window; none without one
  // The crossing's corners in photo pixels, clockwise from the top-left.
  std::optional<std::array<cv::Point2d, 4>> outline;
  std::string reason;  // why there is no count, in words; empty with a count
  // The rows of the photo, across its whole width but the last column (as the template window
  // leaves it out), that hold the band the rows across upright bars found, sure or not, with
  // band_window_margin of its height above and below: a window of the crossing found without
  // the templates, for the second opinion's stages to count in. None where no band was found.
  std::optional<cv::Rect> band_window;
};

// The search on a photo (CV_8UC3 BGR) and, where it has one, the template window in photo
// pixels. Never fails on a small, large, one-row, grey or featureless photo: it gives no count
// and a reason. The result is the same on any number of threads.
WholePhotoCrossing whole_photo_search(const cv::Mat& photo_bgr,
                                      const std::optional<cv::Rect>& window,
                                      const WholePhotoParams& params);
// The same with the default parameters.
WholePhotoCrossing whole_photo_search(const cv::Mat& photo_bgr,
                                      const std::optional<cv::Rect>& window);

}  // namespace cw::measure

#pragma once
// A second count of the bars of a crossing seen from the pavement, by a route of its own beside
// the whole-photo search. The photo is turned so that its bars lie level; along narrow strips
// across them the brightness then rises and falls bar by bar, each bar nearer the camera wider
// than the one beyond it. It reads brightness at twice the search's size and never the shapes
// of the bars, so a bar joined at its end to a kerb, a lane line or a car, which is no bar
// shape, still shows in a strip through its middle. Where the two counts agree, two looks at
// the whole photo have found the same crossing.

#include <optional>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

namespace cw::measure {

struct StripCountRules {
  int working_side = 1024;  // the photo is shrunk until its longer side is at most this
  int min_side = 32;        // a photo whose shorter side is smaller is not searched
  // The bars' direction is that of the photo's strongest edges (at least this gradient, Sobel
  // on the lightly blurred luminance), and they may lie at most this many degrees off level.
  double min_edge = 60.0;
  double max_tilt_degrees = 40.0;
  // A strip is the working side over this many pixels wide, on a smaller photo too; strips
  // start every half strip and lean up to this many columns per row either way, in this many
  // steps each way.
  int strip_share = 64;
  double max_lean = 0.4;
  int lean_steps = 4;
  // A row of a strip is paint where its level lies above the middle of the lowest and highest
  // within the working side over this many rows around it, which differ by this many levels.
  int window_share = 16;
  double min_contrast = 25.0;
  // Pieces of paint closer than this share of their mean width are one bar (cracks, wear).
  double merge_share = 0.2;
  // From each bar to the next one nearer the camera: its width at least this and at most that
  // many times the other's, the gap between them this share of their mean width, and the step
  // from middle to middle at least this and at most that many times the step before.
  double min_widening = 0.8;
  double max_widening = 2.4;
  double min_gap = 0.25;
  double max_gap = 2.6;
  double min_step_growth = 0.85;
  double max_step_growth = 2.4;
  // Paint running into the photo's edge past the nearest bar, after a gap this many times the
  // gap before, is a bar that the edge cuts, and is counted.
  double min_cut_gap = 0.5;
  double max_cut_gap = 1.8;
  // and stands out from the road before it by at least this share of the nearest bar's own
  // standing out: the paving under the camera is duller than paint.
  double min_cut_brightness = 0.8;
  // A view along the crossing: its nearest bar at least this many times as wide as its farthest.
  double min_growth = 1.4;
  int min_run = 4;     // a strip's run holds at least this many bars
  int min_bars = 5;    // and with a bar cut by the edge at least this many: fewer are no count
  int min_strips = 3;  // the count is the largest that at least this many strips give,
  // and at least this share as many as give the count that most strips give: one more bar that
  // a handful of hundreds of strips see is a patch of light beside the crossing, not a bar.
  double min_share_of_most = 0.05;
  // Smaller counts that at least this share as many strips give as the most-given count are
  // given too (see StripCount::also_given).
  double min_share_also_given = 0.25;
};

struct StripCount {
  std::optional<int> count;  // painted bars, a bar cut by the photo's edge included
  // Beside a count, the smaller counts that many strips give as well (at least
  // min_share_also_given as many as the most-given count), in ascending order: the count is the
  // largest that enough strips see, so that the far bars, which fewer strips cross, are not
  // lost, and a light patch beside the crossing can add one. A count of min_bars is never among
  // them, since the nearest bars of a larger crossing give it too.
  std::vector<int> also_given;
  std::string reason;  // why there is no count, in words; empty with a count
};

// The count on a photo (CV_8UC3 BGR). Never fails on a small, large, one-row, grey or
// featureless photo: it gives no count and a reason. The same on any number of threads.
StripCount strip_count(const cv::Mat& photo_bgr, const StripCountRules& rules);
// The same with the default rules.
StripCount strip_count(const cv::Mat& photo_bgr);

}  // namespace cw::measure

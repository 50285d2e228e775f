#pragma once
// The crossings among a photo's bars: runs of bars side by side, each next to the one before
// across their length, roughly parallel (or turning steadily towards a vanishing point), of
// similar thickness, with gaps in proportion to the bars, and placed along the run as equally
// spaced bars are seen in perspective.

#include <optional>
#include <string>
#include <vector>

#include "measure/second_opinion/bar_blobs.h"

namespace cw::measure {

struct BarChainRules {
  double max_degrees = 30.0;  // neighbouring bars turn by at most this
  // Neighbours overlap along their length by at least this share of the shorter one.
  double min_overlap = 0.5;
  double max_thickness_ratio = 2.6;  // the thicker neighbour at most this many times the other
  // Beside a block, the longer neighbour at most this many times the other's length.
  double max_span_ratio = 1.6;
  // The line between neighbouring middles, where one is a block, turns at most this many
  // degrees off the run's direction.
  double max_block_turn = 25.0;
  // The gap between neighbours, as a share of their mean thickness.
  double min_gap = 0.25;
  double max_gap = 2.6;
  // Neighbouring gaps, the larger at most this many times the smaller (perspective grows them
  // by some 1.7 per bar on a view from the pavement).
  double max_gap_ratio = 2.4;
  // A bar lies at most this share of the local spacing off the perspective fit of equal spacing.
  double max_fit_error = 0.22;
  // Where the run's spacing at one end is at most this share of the spacing at the other, the
  // bar at the narrow end is at most this many times thicker and longer than its neighbour.
  double far_spacing_share = 0.9;
  double max_far_thickening = 1.25;
  double max_far_lengthening = 1.15;
};

// A run of bars in order across them (from the first to the last along `across`).
struct BarChain {
  std::vector<BarBlob> bars;
  cv::Point2d across;  // unit vector across the bars, from the first towards the last
  // Each bar's position along the run, relative to the first bar: the distances between
  // neighbours, each measured across the pair, added up.
  std::vector<double> positions;
  // Positions that equally spaced bars seen in perspective take: position(k) = (a k + b) /
  // (c k + 1) for bar k. Empty below four bars or where no such fit exists.
  std::vector<double> fit;  // a, b, c
  int pixels = 0;           // all the bars' pixels
};

// The position that the fit `abc` gives bar k (which may lie before 0 or past the last bar), or
// none where the view's horizon lies before it.
std::optional<double> fitted_position(const std::vector<double>& abc, double k);

// Every run of at least two bars, the largest (most pixels) first.
std::vector<BarChain> bar_chains(const std::vector<BarBlob>& bars, const BarChainRules& rules);

// Why the run is not the regular run of a crossing (its gaps, its fit), or empty where it is.
std::string irregularity(const BarChain& chain, const BarChainRules& rules);

}  // namespace cw::measure

#pragma once
// The clear stripes in the upright profile: its plateaus and the longest regular sequence of
// them, with faint or broken ends trimmed.

#include <cstddef>
#include <vector>

namespace cw::measure {

// Columns start to end - 1 (end exclusive) of a profile at or above a level.
struct Plateau {
  int start = 0;
  int end = 0;
  double mean = 0.0;  // mean share of those columns

  int width() const { return end - start; }
  double centre() const { return (start + end - 1) / 2.0; }
};

// The runs of columns whose share is at least `level`, left to right; neighbouring runs separated
// by a gap narrower than `join` times their widths together are one plateau (a stripe worn
// through in a few columns is still one stripe), the gap's columns taking part in its mean.
std::vector<Plateau> plateaus(const std::vector<double>& profile, double level, double join);

struct SequenceRules {
  double width_ratio = 1.8;    // wider over narrower of two neighbours, at most
  double period_ratio = 1.35;  // longer over shorter of two successive centre distances, at most
  double gap_low = 0.3;        // gap over the mean width of two neighbours, at least
  double gap_high = 3.0;       // ... and at most
  double faint = 0.6;          // an end plateau whose mean is below this share of the median mean
  double narrow = 0.6;         // or whose width is below this share of the median width is dropped
  int skip = 2;                // plateaus a sequence may pass over between two of its members
  int min_width = 1;           // columns; the caller sets it from the stripes' width
};

// Indices into the plateaus, left to right.
struct PlateauSequence {
  std::vector<std::size_t> members;
  std::size_t count() const { return members.size(); }
};

// The longest sequence of plateaus at least min_width wide (finer marks, such as the dots of
// tactile paving, are no stripes), each the next member after at most `skip` others (fragments
// between two stripes), in which neighbouring members have alike widths, gaps within the bounds
// and successive centre distances alike; of equal lengths the one with the most paint (width
// times mean), then the leftmost. Then its ends are trimmed one plateau at a time while
// the end plateau is faint or narrow against the sequence's medians (tactile paving, a stain, a
// stripe cut by the window edge). No member for no plateau.
PlateauSequence regular_sequence(const std::vector<Plateau>& plateaus, const SequenceRules& rules);

}  // namespace cw::measure

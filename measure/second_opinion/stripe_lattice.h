#pragma once
// From the clear stripes of the upright profile to all of them: the worn ones between and beyond
// the clear ones follow the clear ones' spacing, and count where they still stand out from the
// gaps beside them.

#include <vector>

#include "measure/second_opinion/stripe_plateaus.h"

namespace cw::measure {

// One stripe of the profile: columns start to end - 1 (end exclusive).
struct StripeSpan {
  int start = 0;
  int end = 0;
  bool clear = false;  // a plateau of the regular sequence, not found by its spacing

  int width() const { return end - start; }
  double centre() const { return (start + end - 1) / 2.0; }
};

struct LatticeRules {
  // A stripe found by its spacing has a mean share of at least `accept` times the clear
  // stripes' median mean, and stands `contrast` times that median above the brighter of the two
  // gaps beside it: tactile paving or a stain, as bright in its gaps as on its "stripes", does not.
  double accept = 0.3;
  double contrast = 0.2;
  double search = 0.25;  // it is sought within this share of the period of where the spacing
                         // puts it
  double visible = 0.5;  // a stripe cut by the end of the profile counts when this share of
                         // its width is inside
  double cover = 0.6;    // and when this share of its columns hold at least half its mean
};

// The stripes: each plateau of `sequence` widened to the columns beside it whose share is at
// least half its own mean (never past halfway to the next member), then further stripes on
// either side, one period (the distance of the two nearest stripes) on and as wide as the nearest
// stripe, for as long as each keeps the rules. Left to right; empty for an empty sequence. A
// sequence of one plateau has no spacing and gets no further stripes.
std::vector<StripeSpan> complete_stripes(const std::vector<double>& profile,
                                         const std::vector<Plateau>& plateaus,
                                         const PlateauSequence& sequence,
                                         const LatticeRules& rules);

// The share of the stripes' columns without paint, 0 to 1: one minus the mean share over them.
// 1 without stripes.
double unpainted_share(const std::vector<double>& profile, const std::vector<StripeSpan>& stripes);

}  // namespace cw::measure

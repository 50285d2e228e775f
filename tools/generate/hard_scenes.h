#pragma once
// The kinds of photo on which crossings are measured wrong on real roads, as changes to a scene's
// parameters: crossings partly outside the window or cut by the photo's edge, markings beside
// them that look like paint, heavy wear, far and oblique views, cycle lanes across them.

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "tools/generate/scene.h"

namespace cw::tools {

enum class HardKind {
  kPartial,   // a close crossing wider and higher than any template: the window holds part of it
  kEdge,      // end bars beyond the photo's left or right edge
  kTactile,   // blister paving on the pavements at both ends
  kTeeth,     // shark's teeth before the crossing
  kTiles,     // pale paving tiles beside it
  kWorn,      // heavily worn bars that break apart, shadowed and stained
  kFar,       // far off, a few pixels per bar
  kOblique,   // seen at an angle
  kLane,      // a red or green cycle lane through it
  kPavement,  // seen from the pavement, looking along the crossing: its bars lie across the view
};

// The kinds a share of hard photos is drawn from when none are named: every kind above but
// kPavement, which is drawn only when named, so that a seed's hard photos stay what they were
// before it existed.
const std::vector<HardKind>& all_hard_kinds();

// The kind's name as the truth file and the command line write it: "partial", "edge", "tactile",
// "teeth", "tiles", "worn", "far", "oblique", "lane", "pavement".
const char* hard_kind_name(HardKind kind);

// The kind of a name, or none.
std::optional<HardKind> parse_hard_kind(const std::string& name);

// `params` changed into a scene of `kind`, the choices drawn from `rng`; what the kind does not
// concern stays as it is.
SceneParams with_hard_kind(SceneParams params, HardKind kind, std::mt19937_64& rng);

}  // namespace cw::tools

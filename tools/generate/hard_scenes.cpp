#include "tools/generate/hard_scenes.h"

#include <algorithm>
#include <array>

#include "tools/generate/scene_draws.h"

namespace cw::tools {
namespace {

using scene_parts::chance;
using scene_parts::uniform;

struct KindName {
  HardKind kind;
  const char* name;
};
constexpr std::array<KindName, 9> kNames = {{
    {HardKind::kPartial, "partial"},
    {HardKind::kEdge, "edge"},
    {HardKind::kTactile, "tactile"},
    {HardKind::kTeeth, "teeth"},
    {HardKind::kTiles, "tiles"},
    {HardKind::kWorn, "worn"},
    {HardKind::kFar, "far"},
    {HardKind::kOblique, "oblique"},
    {HardKind::kLane, "lane"},
}};

}  // namespace

const std::vector<HardKind>& all_hard_kinds() {
  static const std::vector<HardKind> kinds = [] {
    std::vector<HardKind> v;
    for (const KindName& k : kNames) v.push_back(k.kind);
    return v;
  }();
  return kinds;
}

const char* hard_kind_name(HardKind kind) {
  for (const KindName& k : kNames) {
    if (k.kind == kind) return k.name;
  }
  return "";
}

std::optional<HardKind> parse_hard_kind(const std::string& name) {
  for (const KindName& k : kNames) {
    if (name == k.name) return k.kind;
  }
  return std::nullopt;
}

SceneParams with_hard_kind(SceneParams p, HardKind kind, std::mt19937_64& rng) {
  switch (kind) {
    case HardKind::kPartial:
      // Close and wide: the band is higher than any template cut from the survey's scenes.
      p.span = uniform(rng, 0.85, 0.95);
      p.near_edge_row = uniform(rng, 0.92, 0.97);
      p.depth_m = uniform(rng, 3.5, 5.0);
      p.offset = uniform(rng, -0.3, 0.3);
      break;
    case HardKind::kEdge:
      p.cut_side = chance(rng, 0.5) ? -1 : 1;
      p.cut_periods = uniform(rng, 0.3, 2.5);
      p.span = std::max(p.span, uniform(rng, 0.5, 0.8));
      break;
    case HardKind::kTactile:
      p.beside = Beside::kTactilePaving;
      p.kerbs = true;
      break;
    case HardKind::kTeeth:
      p.beside = Beside::kSharksTeeth;
      break;
    case HardKind::kTiles:
      p.beside = Beside::kPavingTiles;
      break;
    case HardKind::kWorn:
      p.worn_fraction = uniform(rng, 0.55, 0.85);
      p.shadow = true;
      p.stains = chance(rng, 0.7);
      break;
    case HardKind::kFar:
      p.span = uniform(rng, 0.14, 0.28);
      p.near_edge_row = uniform(rng, 0.55, 0.7);
      break;
    case HardKind::kOblique:
      p.yaw_deg = (chance(rng, 0.5) ? -1.0 : 1.0) * uniform(rng, 15.0, 35.0);
      p.kerbs = false;  // no building fronts along a turned road
      p.cars = std::min(p.cars, 1);
      break;
    case HardKind::kLane:
      p.cycle_lane = chance(rng, 0.5) ? CycleLane::kRed : CycleLane::kGreen;
      break;
  }
  return p;
}

}  // namespace cw::tools

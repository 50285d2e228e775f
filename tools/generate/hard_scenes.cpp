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
constexpr std::array<KindName, 10> kNames = {{
    {HardKind::kPartial, "partial"},
    {HardKind::kEdge, "edge"},
    {HardKind::kTactile, "tactile"},
    {HardKind::kTeeth, "teeth"},
    {HardKind::kTiles, "tiles"},
    {HardKind::kWorn, "worn"},
    {HardKind::kFar, "far"},
    {HardKind::kOblique, "oblique"},
    {HardKind::kLane, "lane"},
    {HardKind::kPavement, "pavement"},
}};

}  // namespace

const std::vector<HardKind>& all_hard_kinds() {
  static const std::vector<HardKind> kinds = [] {
    std::vector<HardKind> v;
    for (const KindName& k : kNames) {
      if (k.kind != HardKind::kPavement) v.push_back(k.kind);
    }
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
    case HardKind::kPavement:
      // A person on the pavement at one end, the camera held at chest to eye height and
      // pointed down the crossing, a little off its line and not quite level.
      p.pavement = true;
      p.tilt_deg = uniform(rng, -10.0, 10.0);
      p.yaw_deg = uniform(rng, -12.0, 12.0);
      p.offset = uniform(rng, -0.8, 0.8);
      p.camera_height_m = uniform(rng, 1.1, 1.8);
      p.kerb_distance_m = uniform(rng, 0.2, 2.5);
      p.road_margin_m = uniform(rng, 0.2, 1.2);
      p.horizon_row = uniform(rng, 0.02, 0.4);
      p.hfov_deg = uniform(rng, 55.0, 75.0);
      p.depth_m = uniform(rng, 2.5, 4.5);
      p.stop_line = chance(rng, 0.3);
      break;
  }
  return p;
}

}  // namespace cw::tools

#include "tools/frames/frame_choice.h"

#include <cmath>

namespace cw::frames {
namespace {

// True when `a` shows its crossing nearer the templates' own size than `b`, or as near with a
// higher score.
bool nearer_own_size(const LookedFrame& a, const LookedFrame& b) {
  const double da = std::fabs(std::log(a.scale)), db = std::fabs(std::log(b.scale));
  if (da != db) return da < db;
  return a.score > b.score;
}

}  // namespace

bool LookSelector::take(const std::optional<GeoPoint>& position) {
  if (!position) return false;
  if (last_ && distance_m(*last_, *position) < every_m_) return false;
  last_ = position;
  return true;
}

GroupStep CrossingGroups::add(const LookedFrame& frame) {
  GroupStep step;
  const bool shows = frame.score >= min_score_;
  if (best_ &&
      (shows ? distance_m(last_position_, frame.position) > break_m_ : ++misses_ > kMaxMisses)) {
    step.closed = best_;
    best_.reset();
  }
  if (!shows) return step;
  misses_ = 0;
  if (!best_ || nearer_own_size(frame, *best_)) {
    best_ = frame;
    step.new_best = true;
  }
  last_position_ = frame.position;
  return step;
}

std::optional<LookedFrame> CrossingGroups::finish() {
  std::optional<LookedFrame> open = best_;
  best_.reset();
  return open;
}

}  // namespace cw::frames

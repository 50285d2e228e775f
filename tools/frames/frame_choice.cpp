#include "tools/frames/frame_choice.h"

namespace cw::frames {

bool LookSelector::take(const std::optional<GeoPoint>& position) {
  if (!position) return false;
  if (last_ && distance_m(*last_, *position) < every_m_) return false;
  last_ = position;
  return true;
}

GroupStep CrossingGroups::add(const LookedFrame& frame) {
  GroupStep step;
  const bool shows = frame.score >= min_score_;
  if (best_ && (!shows || distance_m(last_position_, frame.position) > break_m_)) {
    step.closed = best_;
    best_.reset();
  }
  if (!shows) return step;
  if (!best_ || frame.score > best_->score) {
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

#pragma once
// Which frames of a drive are looked at, and which of them become photos: one per crossing.

#include <optional>

#include "tools/frames/track_position.h"

namespace cw::frames {

// Decides, frame after frame, whether the vehicle has moved far enough to look at the frame.
class LookSelector {
 public:
  explicit LookSelector(double every_m) : every_m_(every_m) {}

  // True for the first frame with a position, and then for each frame at least `every_m` metres
  // in a straight line from the frame last looked at. A stopped vehicle gives no new frames, and
  // neither does a receiver whose fixes wander by less than that while it stands. A frame
  // without a position is never looked at.
  bool take(const std::optional<GeoPoint>& position);

 private:
  double every_m_;
  std::optional<GeoPoint> last_;
};

// A frame that was looked at and scored.
struct LookedFrame {
  long long frame = 0;  // index in its video, from 0
  double utc_seconds = 0;
  GeoPoint position;
  double score = 0;  // FrameScore: the best template's TM_CCOEFF_NORMED at any trial scale
  double scale = 1;  // the crossing's size in the picture relative to the templates'
};

// What a looked-at frame changes.
struct GroupStep {
  // The best frame of the crossing that ended before this frame: write it.
  std::optional<LookedFrame> closed;
  // This frame is now the best of the crossing being approached: keep it until that one ends.
  bool new_best = false;
};

// Groups consecutive looked-at frames that show a crossing (score at least `min_score`) into one
// crossing, and keeps the best of each: the frame at which the crossing appears nearest the
// templates' own size (the smallest |log scale|), the higher score and then the earlier frame
// among equal ones. The run matches the templates at their own size only, so that is the frame at
// which the run's locator finds the crossing most surely and its crop window holds it; it is
// also the distance the templates were cut at, which is how far from a crossing its photos are
// taken. The highest score alone would not do: it hardly changes along an approach, and the
// frame it picks wanders over the whole approach. Nor would the nearest frame that still shows
// the whole crossing, at a size the templates do not match.
// A crossing ends at the third looked-at frame in a row that does not show one (a car, a shadow
// or a view between two template sizes can hide a crossing from one or two frames of its
// approach, and such a crossing must not become two photos), and where two frames that show one
// are more than `break_m` apart (a gap in the track).
class CrossingGroups {
 public:
  // Looked-at frames in a row that may miss an open crossing before it ends.
  static constexpr int kMaxMisses = 2;

  CrossingGroups(double min_score, double break_m) : min_score_(min_score), break_m_(break_m) {}

  // Feeds the next looked-at frame, in frame order.
  GroupStep add(const LookedFrame& frame);
  // Ends the video: the best frame of the crossing still open, if any.
  std::optional<LookedFrame> finish();

 private:
  double min_score_;
  double break_m_;
  std::optional<LookedFrame> best_;  // of the open crossing
  GeoPoint last_position_;           // of the open crossing's latest frame that shows it
  int misses_ = 0;                   // looked-at frames since then that do not show it
};

}  // namespace cw::frames

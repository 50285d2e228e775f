#pragma once
// Where the receiver was at an instant between two fixes, and how far apart two positions are.

#include <optional>

#include "tools/frames/track.h"

namespace cw::frames {

struct GeoPoint {
  double latitude = 0;   // degrees
  double longitude = 0;  // degrees
};

// A frame gets a position only between two fixes that are each at most this many seconds from
// it: beyond that a vehicle may have turned or stopped, and a guess would put the photo at a
// wrong place.
inline constexpr double kMaxSecondsFromFix = 5.0;

// The position at `utc_seconds`: linear in local metres between the fix at or before it and the
// fix at or after it (on the flat east-north plane of the fix before, so that the vehicle moves
// at a constant speed along the straight line between them; over the few metres between two
// fixes this is the great-circle path to well below a millimetre). Across the 180th meridian the
// shorter way round is taken. Nothing before the first fix, after the last one, or when either
// neighbour is more than kMaxSecondsFromFix away.
std::optional<GeoPoint> position_at(const Track& track, double utc_seconds);

// Distance in metres between two nearby positions, on the flat plane of their mean latitude
// (within 0.1 % of the great-circle distance up to some kilometres).
double distance_m(const GeoPoint& a, const GeoPoint& b);

}  // namespace cw::frames

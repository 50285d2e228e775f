#include "tools/frames/track_position.h"

#include <algorithm>
#include <cmath>

#include "common/numeric.h"

namespace cw::frames {
namespace {

// A longitude difference brought into [-180, 180).
double wrapped(double degrees) {
  double d = std::fmod(degrees + 180.0, 360.0);
  if (d < 0) d += 360.0;
  return d - 180.0;
}

}  // namespace

std::optional<GeoPoint> position_at(const Track& track, double utc_seconds) {
  const std::vector<TrackFix>& fixes = track.fixes;
  if (fixes.empty() || !(utc_seconds >= fixes.front().utc_seconds) ||
      utc_seconds > fixes.back().utc_seconds) {
    return std::nullopt;
  }
  // The first fix later than the time; the one before it is at or before the time.
  const auto after =
      std::upper_bound(fixes.begin(), fixes.end(), utc_seconds,
                       [](double t, const TrackFix& fix) { return t < fix.utc_seconds; });
  const TrackFix& a = *(after - 1);
  if (after == fixes.end() || a.utc_seconds == utc_seconds) {
    return GeoPoint{a.latitude, a.longitude};  // on a fix
  }
  const TrackFix& b = *after;
  if (utc_seconds - a.utc_seconds > kMaxSecondsFromFix ||
      b.utc_seconds - utc_seconds > kMaxSecondsFromFix) {
    return std::nullopt;
  }
  const double u = (utc_seconds - a.utc_seconds) / (b.utc_seconds - a.utc_seconds);
  GeoPoint p;
  p.latitude = a.latitude + (b.latitude - a.latitude) * u;
  p.longitude = wrapped(a.longitude + wrapped(b.longitude - a.longitude) * u);
  return p;
}

double distance_m(const GeoPoint& a, const GeoPoint& b) {
  const double mean_lat = (a.latitude + b.latitude) / 2.0 * kPi / 180.0;
  const double north = (b.latitude - a.latitude) * kPi / 180.0 * kEarthRadiusMetres;
  const double east =
      wrapped(b.longitude - a.longitude) * kPi / 180.0 * kEarthRadiusMetres * std::cos(mean_lat);
  return std::hypot(east, north);
}

}  // namespace cw::frames

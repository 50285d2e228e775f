#include "tools/report/ground_distance.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace cw::tools {

double distance_from_origin_to_segment(const PlanePoint& a, const PlanePoint& b) {
  const double dx = b.x - a.x;
  const double dy = b.y - a.y;
  const double length_squared = dx * dx + dy * dy;
  if (length_squared == 0.0) return std::hypot(a.x, a.y);
  // The foot of the perpendicular from the origin, as a share of the way from a to b, kept on
  // the segment.
  const double t = std::clamp(-(a.x * dx + a.y * dy) / length_squared, 0.0, 1.0);
  return std::hypot(a.x + t * dx, a.y + t * dy);
}

bool origin_inside(const std::vector<std::vector<PlanePoint>>& rings) {
  bool inside = false;
  for (const std::vector<PlanePoint>& ring : rings) {
    for (std::size_t i = 1; i < ring.size(); ++i) {
      const PlanePoint& a = ring[i - 1];
      const PlanePoint& b = ring[i];
      // An edge that straddles the x axis crosses the ray from the origin towards +x when it
      // meets the axis to the right of the origin.
      if ((a.y > 0.0) == (b.y > 0.0)) continue;
      const double x_at_axis = a.x + (0.0 - a.y) * (b.x - a.x) / (b.y - a.y);
      if (x_at_axis > 0.0) inside = !inside;
    }
  }
  return inside;
}

double distance_from_origin(ShapeKind kind, const std::vector<std::vector<PlanePoint>>& paths) {
  if (kind == ShapeKind::kPolygon && origin_inside(paths)) return 0.0;
  double nearest = std::numeric_limits<double>::infinity();
  for (const std::vector<PlanePoint>& path : paths) {
    if (path.size() == 1) nearest = std::min(nearest, std::hypot(path[0].x, path[0].y));
    for (std::size_t i = 1; i < path.size(); ++i) {
      nearest = std::min(nearest, distance_from_origin_to_segment(path[i - 1], path[i]));
    }
  }
  return nearest;
}

}  // namespace cw::tools

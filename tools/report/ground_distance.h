#pragma once
// Distances from a crossing to the shapes of a priority layer, in a plane centred on the crossing
// whose distances from the centre are those on the ground.

#include <vector>

namespace cw::tools {

// Metres east (x) and north (y) of the crossing, in its own azimuthal equidistant projection.
struct PlanePoint {
  double x = 0;
  double y = 0;
};

enum class ShapeKind {
  kPoint,    // one path of one vertex
  kLine,     // one path of two or more vertices, straight between them
  kPolygon,  // the outer ring first, then its holes; each ring closed (last vertex = first)
};

// Distance from the origin to the segment from `a` to `b` (to `a` when both are the same point).
double distance_from_origin_to_segment(const PlanePoint& a, const PlanePoint& b);

// True when the origin lies inside the polygon given by its rings under the even-odd rule: inside
// the outer ring and in no hole. A point on a ring may come out either way; its distance is 0.
bool origin_inside(const std::vector<std::vector<PlanePoint>>& rings);

// Distance from the origin to a shape: to its nearest vertex or edge, 0 inside a polygon.
double distance_from_origin(ShapeKind kind, const std::vector<std::vector<PlanePoint>>& paths);

}  // namespace cw::tools

#pragma once
// Which crossings lie in a priority area: within a distance on the ground of a feature of the
// authority's layer, or inside one of its polygons.

#include <optional>
#include <string>

#include "tools/report/pairing.h"
#include "tools/report/priority_layer.h"

namespace cw::tools {

inline constexpr double kDefaultPriorityDistanceMetres = 50.0;

// The feature a crossing is nearest to, within the distance.
struct PriorityMatch {
  std::string feature;    // PriorityFeature::name
  double distance_m = 0;  // on the ground; 0 inside a polygon
};

class PriorityAreas {
 public:
  PriorityAreas(PriorityLayer layer, double distance_m);

  // The nearest feature whose ground distance from `crossing` is at most the distance, the
  // earlier one of the file on a tie; nullopt when none is that near.
  //
  // The distance is measured in an azimuthal equidistant projection of WGS 84 centred on the
  // crossing, made by GDAL (PROJ): there the distance from the centre to any vertex is the
  // geodesic distance on the ellipsoid, and an edge between two vertices is taken as straight,
  // which over edges of a few hundred metres near the crossing differs from a geodesic by
  // millimetres. Inside a polygon (in no hole of it) the distance is 0.
  std::optional<PriorityMatch> match(const LatLon& crossing) const;

  const std::string& path() const { return layer_.path; }
  double distance_m() const { return distance_m_; }
  std::size_t feature_count() const { return layer_.features.size(); }

 private:
  PriorityLayer layer_;
  double distance_m_;
};

// Whether any vertex or edge of a feature of this envelope may lie within `distance_m` of
// `crossing`: a quick test that never rules out a feature that is that near.
bool may_be_within(const LatLon& crossing, const LatLon& south_west, const LatLon& north_east,
                   double distance_m);

}  // namespace cw::tools

#include "tools/report/priority_areas.h"

#include <ogr_spatialref.h>

#include <cmath>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

#include "common/numeric.h"

namespace cw::tools {

namespace {

// Fewer metres than any degree of latitude holds on WGS 84 (110574 m at the equator), so that
// the quick test errs on the side of looking closer.
constexpr double kMetresPerDegreeAtLeast = 110000.0;

struct TransformDeleter {
  void operator()(OGRCoordinateTransformation* t) const {
    OGRCoordinateTransformation::DestroyCT(t);
  }
};
using Transform = std::unique_ptr<OGRCoordinateTransformation, TransformDeleter>;

// From WGS 84 to the azimuthal equidistant projection centred on `centre`, both in GIS order.
Transform projection_around(const LatLon& centre) {
  OGRSpatialReference wgs84;
  wgs84.SetWellKnownGeogCS("WGS84");
  wgs84.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  OGRSpatialReference local;
  local.SetWellKnownGeogCS("WGS84");
  local.SetAE(centre.latitude, centre.longitude, 0.0, 0.0);
  local.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  Transform t(OGRCreateCoordinateTransformation(&wgs84, &local));
  if (!t) throw std::runtime_error("GDAL cannot make a projection around a crossing");
  return t;
}

double shape_distance(const PriorityShape& shape, OGRCoordinateTransformation& to_plane) {
  std::vector<std::vector<PlanePoint>> plane;
  plane.reserve(shape.paths.size());
  for (const std::vector<LatLon>& path : shape.paths) {
    std::vector<double> x(path.size()), y(path.size());
    for (std::size_t i = 0; i < path.size(); ++i) {
      x[i] = path[i].longitude;
      y[i] = path[i].latitude;
    }
    if (!to_plane.Transform(path.size(), x.data(), y.data())) {
      throw std::runtime_error("GDAL cannot project a priority feature around a crossing");
    }
    std::vector<PlanePoint> points(path.size());
    for (std::size_t i = 0; i < path.size(); ++i) points[i] = PlanePoint{x[i], y[i]};
    plane.push_back(std::move(points));
  }
  return distance_from_origin(shape.kind, plane);
}

}  // namespace

bool may_be_within(const LatLon& crossing, const LatLon& south_west, const LatLon& north_east,
                   double distance_m) {
  const double dlat = distance_m / kMetresPerDegreeAtLeast;
  if (crossing.latitude < south_west.latitude - dlat ||
      crossing.latitude > north_east.latitude + dlat) {
    return false;
  }
  // A degree of longitude holds the fewest metres at the latitude nearest a pole that the
  // feature's near part can reach; close to a pole every longitude is near.
  const double farthest = std::fabs(crossing.latitude) + dlat;
  if (farthest >= 89.0 || north_east.longitude - south_west.longitude >= 180.0) return true;
  const double dlon = dlat / std::cos(farthest * kPi / 180.0);
  for (const double turn : {-360.0, 0.0, 360.0}) {
    const double lon = crossing.longitude + turn;
    if (lon >= south_west.longitude - dlon && lon <= north_east.longitude + dlon) return true;
  }
  return false;
}

PriorityAreas::PriorityAreas(PriorityLayer layer, double distance_m)
    : layer_(std::move(layer)), distance_m_(distance_m) {}

std::optional<PriorityMatch> PriorityAreas::match(const LatLon& crossing) const {
  Transform to_plane;
  std::optional<PriorityMatch> best;
  for (const PriorityFeature& f : layer_.features) {
    if (!may_be_within(crossing, f.south_west, f.north_east, distance_m_)) continue;
    if (!to_plane) to_plane = projection_around(crossing);
    for (const PriorityShape& shape : f.shapes) {
      const double d = shape_distance(shape, *to_plane);
      if (d <= distance_m_ && (!best || d < best->distance_m)) best = PriorityMatch{f.name, d};
    }
  }
  return best;
}

}  // namespace cw::tools

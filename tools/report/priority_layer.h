#pragma once
// The road authority's own priority areas (school routes, junctions, districts): points, lines
// and polygons read through GDAL from any vector format it reads, in any coordinate reference
// system it can transform to WGS 84.

#include <optional>
#include <string>
#include <vector>

#include "tools/report/ground_distance.h"
#include "tools/report/pairing.h"

namespace cw::tools {

// One point, line or polygon of a feature, on WGS 84. A multi-part geometry or a collection
// gives one shape per part.
struct PriorityShape {
  ShapeKind kind = ShapeKind::kPoint;
  std::vector<std::vector<LatLon>> paths;  // as ShapeKind describes them
};

struct PriorityFeature {
  // Its "name" attribute where it has one, otherwise "<layer> feature <id>".
  std::string name;
  std::vector<PriorityShape> shapes;
  LatLon south_west;  // the smallest latitude and longitude of its vertices
  LatLon north_east;  // the largest
};

struct PriorityLayer {
  std::string path;
  std::vector<PriorityFeature> features;  // of every layer of the file, in file order
};

struct PriorityReading {
  std::optional<PriorityLayer> layer;
  // One line naming the file (and the layer and feature where one is at fault); set on failure.
  std::string problem;
};

// Reads every feature of every layer of the file at `path` that has a geometry column. Fails,
// saying why, when GDAL cannot open or read it, when a layer has no coordinate reference system
// or one that cannot be transformed to WGS 84, when a feature has no geometry, an empty or
// invalid one, or one that is not made of points, lines and polygons, and when the file holds no
// feature at all. Curved geometries are taken as GDAL approximates them by straight edges; height
// is ignored. GDAL's own messages go into `problem`, never to the console.
PriorityReading read_priority_layer(const std::string& path);

}  // namespace cw::tools

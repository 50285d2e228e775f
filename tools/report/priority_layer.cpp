#include "tools/report/priority_layer.h"

#include <cpl_error.h>
#include <gdal.h>
#include <gdal_priv.h>
#include <ogr_geometry.h>
#include <ogr_spatialref.h>
#include <ogrsf_frmts.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace cw::tools {

namespace {

// GDAL reports through a process-wide handler that prints to standard error; while a layer is
// read, its messages are only kept, so that the program says what went wrong in one line.
class QuietGdal {
 public:
  QuietGdal() {
    CPLPushErrorHandler(CPLQuietErrorHandler);
    CPLErrorReset();
  }
  ~QuietGdal() { CPLPopErrorHandler(); }
  QuietGdal(const QuietGdal&) = delete;
  QuietGdal& operator=(const QuietGdal&) = delete;
};

// GDAL's last message, as ": <message>", or nothing.
std::string gdal_reason() {
  const char* message = CPLGetLastErrorMsg();
  if (message == nullptr || *message == '\0') return {};
  return std::string(": ") + message;
}

PriorityReading failure(std::string problem) {
  PriorityReading r;
  r.problem = std::move(problem);
  return r;
}

struct TransformDeleter {
  void operator()(OGRCoordinateTransformation* t) const {
    OGRCoordinateTransformation::DestroyCT(t);
  }
};
using Transform = std::unique_ptr<OGRCoordinateTransformation, TransformDeleter>;

std::vector<LatLon> path_of(const OGRSimpleCurve& curve) {
  std::vector<LatLon> path;
  path.reserve(static_cast<std::size_t>(curve.getNumPoints()));
  for (int i = 0; i < curve.getNumPoints(); ++i) {
    // On WGS 84 in the GIS order, x is the longitude and y the latitude.
    path.push_back(LatLon{curve.getY(i), curve.getX(i)});
  }
  return path;
}

// Appends the parts of `g` as shapes. Gives what is wrong with a part that is empty or not a
// point, line or polygon, or nothing.
std::string add_shapes(const OGRGeometry& g, std::vector<PriorityShape>& out) {
  const OGRwkbGeometryType type = wkbFlatten(g.getGeometryType());
  const std::string type_name = OGRGeometryTypeToName(type);
  if (g.IsEmpty()) return "an empty " + type_name + " in it";
  switch (type) {
    case wkbPoint: {
      const OGRPoint& p = *g.toPoint();
      out.push_back({ShapeKind::kPoint, {{LatLon{p.getY(), p.getX()}}}});
      return {};
    }
    case wkbLineString:
    case wkbLinearRing:
      out.push_back({ShapeKind::kLine, {path_of(*g.toSimpleCurve())}});
      return {};
    case wkbPolygon: {
      const OGRPolygon& polygon = *g.toPolygon();
      PriorityShape shape{ShapeKind::kPolygon, {}};
      for (const OGRLinearRing* ring : polygon) shape.paths.push_back(path_of(*ring));
      out.push_back(std::move(shape));
      return {};
    }
    case wkbMultiPoint:
    case wkbMultiLineString:
    case wkbMultiPolygon:
    case wkbGeometryCollection: {
      for (const OGRGeometry* part : *g.toGeometryCollection()) {
        std::string problem = add_shapes(*part, out);
        if (!problem.empty()) return problem;
      }
      return {};
    }
    default:
      return "a " + type_name + ", which is not made of points, lines and polygons";
  }
}

// Whether every vertex is a finite position on the globe, and the envelope of them.
bool envelope_of(PriorityFeature& f) {
  bool first = true;
  for (const PriorityShape& shape : f.shapes) {
    for (const std::vector<LatLon>& path : shape.paths) {
      for (const LatLon& v : path) {
        if (!std::isfinite(v.latitude) || !std::isfinite(v.longitude) ||
            std::fabs(v.latitude) > 90.0) {
          return false;
        }
        if (first) {
          f.south_west = f.north_east = v;
          first = false;
        }
        f.south_west.latitude = std::min(f.south_west.latitude, v.latitude);
        f.south_west.longitude = std::min(f.south_west.longitude, v.longitude);
        f.north_east.latitude = std::max(f.north_east.latitude, v.latitude);
        f.north_east.longitude = std::max(f.north_east.longitude, v.longitude);
      }
    }
  }
  return !first;
}

}  // namespace

PriorityReading read_priority_layer(const std::string& path) {
  GDALAllRegister();
  const QuietGdal quiet;
  GDALDatasetUniquePtr dataset(
      GDALDataset::Open(path.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY | GDAL_OF_VERBOSE_ERROR,
                        nullptr, nullptr, nullptr));
  if (!dataset) return failure(path + ": GDAL cannot open it as a vector layer" + gdal_reason());

  OGRSpatialReference wgs84;
  wgs84.SetWellKnownGeogCS("WGS84");
  wgs84.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);

  PriorityLayer out;
  out.path = path;
  for (OGRLayer* layer : dataset->GetLayers()) {
    // A table without a geometry column (a GeoPackage may hold some) has no areas to offer.
    if (layer->GetLayerDefn()->GetGeomFieldCount() == 0) continue;
    const std::string layer_name = layer->GetName();
    const std::string where = path + ", layer '" + layer_name + "'";
    const OGRSpatialReference* srs = layer->GetSpatialRef();
    if (srs == nullptr) return failure(where + ": no coordinate reference system");
    CPLErrorReset();
    const Transform to_wgs84(OGRCreateCoordinateTransformation(srs, &wgs84));
    if (!to_wgs84) {
      return failure(where + ": its coordinate reference system cannot be transformed to WGS 84" +
                     gdal_reason());
    }
    const int name_field = layer->GetLayerDefn()->GetFieldIndex("name");
    long long position = 0;
    CPLErrorReset();
    layer->ResetReading();
    for (const OGRFeatureUniquePtr& feature : *layer) {
      ++position;
      const long long id = feature->GetFID() == OGRNullFID ? position : feature->GetFID();
      PriorityFeature f;
      std::string label = "feature " + std::to_string(id);
      if (name_field >= 0 && feature->IsFieldSetAndNotNull(name_field)) {
        f.name = feature->GetFieldAsString(name_field);
      }
      if (f.name.empty()) {
        f.name = layer_name + " " + label;
      } else {
        label += " ('" + f.name + "')";
      }
      const std::string at = where + ", " + label;
      const OGRGeometry* geometry = feature->GetGeometryRef();
      if (geometry == nullptr) return failure(at + ": no geometry");
      if (geometry->IsEmpty()) return failure(at + ": empty geometry");
      std::unique_ptr<OGRGeometry> g(geometry->hasCurveGeometry() ? geometry->getLinearGeometry()
                                                                  : geometry->clone());
      if (!g) return failure(at + ": its curves cannot be approximated" + gdal_reason());
      g->flattenTo2D();
      CPLErrorReset();
      if (!g->IsValid()) {
        return failure(at + ": invalid " + OGRGeometryTypeToName(g->getGeometryType()) +
                       gdal_reason());
      }
      const std::string unusable = add_shapes(*g, f.shapes);
      if (!unusable.empty()) return failure(at + ": " + unusable);
      CPLErrorReset();
      if (g->transform(to_wgs84.get()) != OGRERR_NONE) {
        return failure(at + ": cannot be transformed to WGS 84" + gdal_reason());
      }
      f.shapes.clear();
      add_shapes(*g, f.shapes);
      if (!envelope_of(f)) return failure(at + ": cannot be transformed to WGS 84");
      out.features.push_back(std::move(f));
    }
    if (CPLGetLastErrorType() == CE_Failure) {
      return failure(where + ": cannot be read" + gdal_reason());
    }
  }
  if (out.features.empty()) return failure(path + ": no features");
  PriorityReading r;
  r.layer = std::move(out);
  return r;
}

}  // namespace cw::tools

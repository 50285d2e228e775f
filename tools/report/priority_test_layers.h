#pragma once
// Small GIS layers written through GDAL for the tests of the priority areas, and places at known
// ground distances from a point, found with PROJ's geodesic routines.

#include <gdal_priv.h>
#include <geodesic.h>
#include <ogr_spatialref.h>
#include <ogrsf_frmts.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/report/pairing.h"

namespace cw::tools::priority_test {

// A feature as well-known text in longitude and latitude on WGS 84, and its name (none: the
// layer gets a "name" field that the feature leaves unset).
struct TestFeature {
  std::optional<std::string> name;
  std::string wkt;
};

// Writes `features` with the GDAL driver `driver` ("GeoJSON", "GPKG", "ESRI Shapefile") into a
// layer named `layer`, reprojected to the EPSG system `epsg`; epsg 0 writes no reference system.
inline void write_layer(const std::string& path, const char* driver, const char* layer, int epsg,
                        const std::vector<TestFeature>& features) {
  GDALAllRegister();
  GDALDriver* d = GetGDALDriverManager()->GetDriverByName(driver);
  if (d == nullptr) throw std::runtime_error(std::string("no GDAL driver ") + driver);
  GDALDatasetUniquePtr ds(d->Create(path.c_str(), 0, 0, 0, GDT_Unknown, nullptr));
  if (!ds) throw std::runtime_error("cannot create " + path);
  OGRSpatialReference wgs84;
  wgs84.SetWellKnownGeogCS("WGS84");
  wgs84.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  OGRSpatialReference target;
  if (epsg != 0) {
    target.importFromEPSG(epsg);
    target.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  }
  OGRLayer* l = ds->CreateLayer(layer, epsg != 0 ? &target : nullptr, wkbUnknown, nullptr);
  if (l == nullptr) throw std::runtime_error("cannot create a layer in " + path);
  OGRFieldDefn field("name", OFTString);
  l->CreateField(&field);
  std::unique_ptr<OGRCoordinateTransformation> to_target(
      epsg != 0 ? OGRCreateCoordinateTransformation(&wgs84, &target) : nullptr);
  for (const TestFeature& f : features) {
    OGRFeatureUniquePtr feature(OGRFeature::CreateFeature(l->GetLayerDefn()));
    if (f.name) feature->SetField("name", f.name->c_str());
    OGRGeometry* g = nullptr;
    if (OGRGeometryFactory::createFromWkt(f.wkt.c_str(), nullptr, &g) != OGRERR_NONE) {
      throw std::runtime_error("bad test geometry " + f.wkt);
    }
    if (to_target && !g->IsEmpty()) g->transform(to_target.get());
    feature->SetGeometryDirectly(g);
    if (l->CreateFeature(feature.get()) != OGRERR_NONE) {
      throw std::runtime_error("cannot write a feature into " + path);
    }
  }
}

// The place `metres` from `from` on the ground (WGS 84 ellipsoid) towards `azimuth` degrees
// clockwise from north.
inline LatLon ground_step(const LatLon& from, double azimuth, double metres) {
  geod_geodesic g;
  geod_init(&g, 6378137.0, 1.0 / 298.257223563);
  LatLon to;
  double back = 0;
  geod_direct(&g, from.latitude, from.longitude, azimuth, metres, &to.latitude, &to.longitude,
              &back);
  return to;
}

// "lon lat" of a place for well-known text, to the full precision of a double.
inline std::string wkt_xy(const LatLon& p) {
  char buf[80];
  std::snprintf(buf, sizeof buf, "%.17g %.17g", p.longitude, p.latitude);
  return buf;
}

}  // namespace cw::tools::priority_test

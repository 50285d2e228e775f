#include "tools/report/priority_areas.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/test_files.h"
#include "tools/report/priority_test_layers.h"

namespace cw::tools {
namespace {

using priority_test::ground_step;
using priority_test::TestFeature;
using priority_test::wkt_xy;

// Crossings in Munich, which lies in UTM zone 32 and far enough north that a metre of Web
// Mercator is two thirds of a metre on the ground.
const LatLon kSchoolGate{48.1370, 11.5750};   // near a point and a road
const LatLon kInDistrict{48.1500, 11.6000};   // inside a district
const LatLon kInCourtyard{48.1300, 11.5500};  // in the hole of a block

std::string ring_around(const LatLon& centre, double half_side_m) {
  std::string ring;
  for (const double azimuth : {-45.0, 45.0, 135.0, 225.0, -45.0}) {
    if (!ring.empty()) ring += ", ";
    ring += wkt_xy(ground_step(centre, azimuth, half_side_m * std::sqrt(2.0)));
  }
  return "(" + ring + ")";
}

std::vector<TestFeature> features() {
  const LatLon school = ground_step(kSchoolGate, 30.0, 37.2);
  // A road running north and south, 44 m east of the gate; its ends are 150 m from the point
  // nearest the gate, so a distance to its vertices would be about 156 m.
  const LatLon foot = ground_step(kSchoolGate, 90.0, 44.0);
  const std::string road = "LINESTRING (" + wkt_xy(ground_step(foot, 0.0, 150.0)) + ", " +
                           wkt_xy(ground_step(foot, 180.0, 150.0)) + ")";
  return {
      {"Elm school", "POINT (" + wkt_xy(school) + ")"},
      {std::nullopt, road},
      {"District 4", "POLYGON (" + ring_around(kInDistrict, 300.0) + ")"},
      {"Block 7", "POLYGON (" + ring_around(kInCourtyard, 100.0) + ", " +
                      ring_around(kInCourtyard, 20.0) + ")"},
  };
}

struct LayerFile {
  const char* what;
  const char* file;
  const char* driver;
  int epsg;
  // The road has no name; it is named by the feature id GDAL gives it, which counts from 0 or 1
  // as the format does.
  const char* unnamed;
};

void PrintTo(const LayerFile& f, std::ostream* os) { *os << f.what; }

class PriorityLayerFormats : public ::testing::TestWithParam<LayerFile> {};

TEST_P(PriorityLayerFormats, DistanceOnTheGroundToPointsLinesAndPolygons) {
  const LayerFile& lf = GetParam();
  test_support::TempFolder folder("cw_priority_");
  const std::string path = (folder.path() / lf.file).string();
  priority_test::write_layer(path, lf.driver, "areas", lf.epsg, features());
  PriorityReading reading = read_priority_layer(path);
  ASSERT_TRUE(reading.layer.has_value()) << reading.problem;
  ASSERT_EQ(reading.layer->features.size(), 4u);

  struct Case {
    const char* what;
    LatLon crossing;
    double within_m;
    const char* feature;  // nullptr: in no priority area
    double distance_m;
    double tolerance_m;
  };
  const std::vector<Case> cases = {
      {"the point, nearer than the road", kSchoolGate, 50.0, "Elm school", 37.2, 0.001},
      {"just beyond the point", kSchoolGate, 37.1, nullptr, 0, 0},
      // 60 m west of the road, 100 m south of the point nearest the gate: 78 m from its
      // southern end, 137 m from the school.
      {"the road between its ends",
       ground_step(ground_step(kSchoolGate, 180.0, 100.0), 270.0, 16.0), 70.0, lf.unnamed, 60.0,
       0.01},
      {"inside the district", kInDistrict, 0.0, "District 4", 0.0, 0.0},
      {"35 m outside the district", ground_step(kInDistrict, 0.0, 335.0), 50.0, "District 4", 35.0,
       0.05},
      {"in the courtyard: the way to the block", kInCourtyard, 50.0, "Block 7", 20.0, 0.05},
      {"in the courtyard, too far", kInCourtyard, 19.0, nullptr, 0, 0},
      {"far from everything", LatLon{-33.9, 151.2}, 10000.0, nullptr, 0, 0},
  };
  std::vector<std::string> kinds;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const PriorityAreas areas(*reading.layer, c.within_m);
    const std::optional<PriorityMatch> m = areas.match(c.crossing);
    if (c.feature == nullptr) {
      EXPECT_FALSE(m.has_value()) << m->feature << " at " << m->distance_m << " m";
      continue;
    }
    ASSERT_TRUE(m.has_value());
    EXPECT_EQ(m->feature, c.feature);
    EXPECT_NEAR(m->distance_m, c.distance_m, c.tolerance_m);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Layers, PriorityLayerFormats,
    ::testing::Values(LayerFile{"GeoJSON", "areas.geojson", "GeoJSON", 4326, "areas feature 1"},
                      LayerFile{"GeoPackageUtm32", "areas.gpkg", "GPKG", 32632, "areas feature 2"},
                      LayerFile{"GeoPackageWebMercator", "areas.gpkg", "GPKG", 3857,
                                "areas feature 2"}),
    [](const ::testing::TestParamInfo<LayerFile>& layer) { return layer.param.what; });

// A Shapefile holds one kind of geometry; here roads, in Web Mercator, whose metres are not the
// ground's.
TEST(PriorityAreas, ReadsAShapefileInItsOwnReferenceSystem) {
  test_support::TempFolder folder("cw_priority_");
  const std::string path = (folder.path() / "roads.shp").string();
  const LatLon foot = ground_step(kSchoolGate, 90.0, 44.0);
  priority_test::write_layer(
      path, "ESRI Shapefile", "roads", 3857,
      {{"Ring road", "LINESTRING (" + wkt_xy(ground_step(foot, 0.0, 150.0)) + ", " +
                         wkt_xy(ground_step(foot, 180.0, 150.0)) + ")"}});
  PriorityReading reading = read_priority_layer(path);
  ASSERT_TRUE(reading.layer.has_value()) << reading.problem;
  const std::optional<PriorityMatch> m = PriorityAreas(*reading.layer, 50.0).match(kSchoolGate);
  ASSERT_TRUE(m.has_value());
  EXPECT_EQ(m->feature, "Ring road");
  EXPECT_NEAR(m->distance_m, 44.0, 0.01);
  // 44 m on the ground are 66 m of Web Mercator here.
  EXPECT_FALSE(PriorityAreas(*reading.layer, 43.9).match(kSchoolGate).has_value());
}

TEST(PriorityAreas, TheQuickTestNeverRulesOutAFeatureThatIsNear) {
  // A feature 49.9 m away in each direction, at the equator, at 80 degrees north and across the
  // date line, passes; one 200 m away does not.
  for (const LatLon& crossing : {LatLon{0.0, 30.0}, LatLon{80.0, -20.0}, LatLon{-12.0, 179.9999}}) {
    for (const double azimuth : {0.0, 45.0, 90.0, 180.0, 270.0}) {
      SCOPED_TRACE(wkt_xy(crossing) + " towards " + std::to_string(azimuth));
      const LatLon near = ground_step(crossing, azimuth, 49.9);
      EXPECT_TRUE(may_be_within(crossing, near, near, 50.0));
      const LatLon far = ground_step(crossing, azimuth, 200.0);
      EXPECT_FALSE(may_be_within(crossing, far, far, 50.0));
    }
  }
}

}  // namespace
}  // namespace cw::tools

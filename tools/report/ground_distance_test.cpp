#include "tools/report/ground_distance.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace cw::tools {
namespace {

using Path = std::vector<PlanePoint>;

TEST(GroundDistance, ToASegmentIsToItsNearestPointNotItsNearestEnd) {
  struct Case {
    const char* what;
    PlanePoint a, b;
    double want;
  };
  const std::vector<Case> cases = {
      {"the foot of the perpendicular inside", {30, -100}, {30, 100}, 30.0},
      {"an end nearest", {30, 40}, {30, 100}, 50.0},
      {"the other end nearest", {-100, -40}, {-30, -40}, 50.0},
      {"through the origin", {-10, -10}, {10, 10}, 0.0},
      {"both ends the same point", {3, 4}, {3, 4}, 5.0},
      {"slanted", {0, 10}, {10, 0}, std::sqrt(50.0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_NEAR(distance_from_origin_to_segment(c.a, c.b), c.want, 1e-12);
    EXPECT_NEAR(distance_from_origin_to_segment(c.b, c.a), c.want, 1e-12);
  }
}

TEST(GroundDistance, InsideAPolygonIsZeroInItsHoleIsTheWayToTheHole) {
  // A square of 200 m around the origin, and the same square with a hole of 40 m around it.
  const Path outer = {{-100, -100}, {100, -100}, {100, 100}, {-100, 100}, {-100, -100}};
  const Path hole = {{-20, -20}, {20, -20}, {20, 20}, {-20, 20}, {-20, -20}};
  EXPECT_TRUE(origin_inside({outer}));
  EXPECT_EQ(distance_from_origin(ShapeKind::kPolygon, {outer}), 0.0);
  EXPECT_FALSE(origin_inside({outer, hole}));
  EXPECT_DOUBLE_EQ(distance_from_origin(ShapeKind::kPolygon, {outer, hole}), 20.0);
  // The same ring as a line is only its edge.
  EXPECT_DOUBLE_EQ(distance_from_origin(ShapeKind::kLine, {outer}), 100.0);

  // A polygon beside the origin, concave towards it: the nearest edge, not a vertex.
  const Path notch = {{30, -50}, {80, -50}, {80, 50}, {30, 50}, {60, 0}, {30, -50}};
  EXPECT_FALSE(origin_inside({notch}));
  // The edge from (30, 50) to (60, 0) lies 3000 / |(30, -50)| from the origin.
  EXPECT_NEAR(distance_from_origin(ShapeKind::kPolygon, {notch}), 3000.0 / std::hypot(30.0, 50.0),
              1e-9);
  // Rays through vertices count once: the origin level with two vertices of a diamond.
  const Path diamond = {{0, -10}, {10, 0}, {0, 10}, {-10, 0}, {0, -10}};
  EXPECT_TRUE(origin_inside({diamond}));
  const Path beside = {{20, -10}, {30, 0}, {20, 10}, {10, 0}, {20, -10}};
  EXPECT_FALSE(origin_inside({beside}));
  EXPECT_DOUBLE_EQ(distance_from_origin(ShapeKind::kPolygon, {beside}), 10.0);
}

TEST(GroundDistance, ToAPointIsToThePoint) {
  EXPECT_DOUBLE_EQ(distance_from_origin(ShapeKind::kPoint, {{{-6, 8}}}), 10.0);
}

}  // namespace
}  // namespace cw::tools

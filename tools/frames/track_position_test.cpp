#include "tools/frames/track_position.h"

#include <gtest/gtest.h>

#include <optional>

namespace cw::frames {
namespace {

Track track_of(std::initializer_list<TrackFix> fixes) {
  Track t;
  t.fixes = fixes;
  return t;
}

TEST(PositionAt, IsLinearBetweenTwoFixesAndExactOnAFix) {
  const Track t = track_of({{100.0, 10.0, 20.0, 1}, {102.0, 10.0002, 20.0004, 2}});
  const std::optional<GeoPoint> quarter = position_at(t, 100.5);
  ASSERT_TRUE(quarter);
  EXPECT_NEAR(quarter->latitude, 10.00005, 1e-12);
  EXPECT_NEAR(quarter->longitude, 20.0001, 1e-12);
  ASSERT_TRUE(position_at(t, 102.0));
  EXPECT_EQ(position_at(t, 102.0)->latitude, 10.0002);
  EXPECT_EQ(position_at(t, 100.0)->longitude, 20.0);
  EXPECT_FALSE(position_at(t, 99.999));
  EXPECT_FALSE(position_at(t, 102.001));
}

TEST(PositionAt, GivesNothingFarFromAFix) {
  const Track t = track_of({{100.0, 1.0, 1.0, 1}, {110.0, 1.001, 1.0, 2}, {111.0, 1.0011, 1.0, 3}});
  EXPECT_TRUE(position_at(t, 105.0));    // 5 s from both
  EXPECT_FALSE(position_at(t, 104.9));   // 5.1 s from the next
  EXPECT_FALSE(position_at(t, 105.01));  // 5.01 s from the one before
  EXPECT_TRUE(position_at(t, 110.5));
  EXPECT_FALSE(position_at(Track(), 100.0));
}

TEST(PositionAt, TakesTheShortWayRoundAcrossThe180thMeridian) {
  const Track t = track_of({{0.0, -16.0, 179.9999, 1}, {1.0, -16.0, -179.9999, 2}});
  const std::optional<GeoPoint> p = position_at(t, 0.75);
  ASSERT_TRUE(p);
  EXPECT_NEAR(p->longitude, -179.99995, 1e-9);
}

TEST(DistanceM, MeasuresMetresEastAndNorth) {
  // One thousandth of a degree of latitude is 111.2 m; of longitude at 60 degrees, half that.
  EXPECT_NEAR(distance_m({0.0, 0.0}, {0.001, 0.0}), 111.195, 0.01);
  EXPECT_NEAR(distance_m({60.0, 10.0}, {60.0, 10.001}), 55.6, 0.05);
  EXPECT_NEAR(distance_m({0.0, 179.9995}, {0.0, -179.9995}), 111.195, 0.01);
}

}  // namespace
}  // namespace cw::frames

#include "tools/frames/frame_choice.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace cw::frames {
namespace {

// A position `metres` north of a fixed point (1 m is 1 / 111195 degree of latitude).
GeoPoint north(double metres) { return GeoPoint{45.0 + metres / 111195.0, 7.0}; }

TEST(LookSelector, TakesAFrameEachTimeTheVehicleHasMovedFarEnough) {
  LookSelector selector(3.0);
  EXPECT_FALSE(selector.take(std::nullopt));  // no position: never looked at
  EXPECT_TRUE(selector.take(north(0.0)));
  EXPECT_FALSE(selector.take(north(2.9)));
  EXPECT_TRUE(selector.take(north(3.1)));
  // Standing, with fixes that wander by a metre either way: nothing new.
  for (double wander : {0.5, -0.5, 1.0, 0.0, 1.5, 4.0}) {
    EXPECT_FALSE(selector.take(north(3.1 + wander * 0.7))) << wander;
  }
  EXPECT_TRUE(selector.take(north(6.2)));
  EXPECT_TRUE(selector.take(north(3.1)));  // straight-line distance: backing up counts
}

LookedFrame looked(long long frame, double metres, double score, double scale) {
  return LookedFrame{frame, 1000.0 + frame, north(metres), score, scale};
}

// Feeds the frames and returns the frames written, in the order they are written.
std::vector<long long> chosen(const std::vector<LookedFrame>& frames, double break_m = 20.0) {
  CrossingGroups groups(0.5, break_m);
  std::vector<long long> out;
  long long held = -1;
  for (const LookedFrame& f : frames) {
    const GroupStep step = groups.add(f);
    if (step.closed) {
      EXPECT_EQ(step.closed->frame, held) << "the closed crossing's best is the frame kept";
      out.push_back(step.closed->frame);
    }
    if (step.new_best) held = f.frame;
  }
  if (const std::optional<LookedFrame> last = groups.finish()) {
    EXPECT_EQ(last->frame, held);
    out.push_back(last->frame);
  }
  return out;
}

struct GroupCase {
  const char* name;
  std::vector<LookedFrame> frames;
  std::vector<long long> chosen;
};

class CrossingGroupsCase : public ::testing::TestWithParam<GroupCase> {};

TEST_P(CrossingGroupsCase, WritesTheBestFrameOfEachCrossing) {
  EXPECT_EQ(chosen(GetParam().frames), GetParam().chosen);
}

std::string group_name(const ::testing::TestParamInfo<GroupCase>& case_info) {
  return case_info.param.name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CrossingGroupsCase,
    ::testing::Values(
        GroupCase{"NothingShown", {looked(0, 0, 0.3, 1.0), looked(3, 3, 0.49, 1.0)}, {}},
        // The approach: the crossing grows past the templates' size; the frame nearest it wins
        // although a farther one scores higher.
        GroupCase{"NearestOwnSize",
                  {looked(0, 0, 0.3, 1), looked(3, 3, 0.7, 0.7), looked(6, 6, 0.95, 0.92),
                   looked(9, 9, 0.8, 1.05), looked(12, 12, 0.9, 1.4), looked(15, 15, 0.2, 1)},
                  {9}},
        GroupCase{"EqualSizesTakeTheHigherScoreThenTheEarlier",
                  {looked(0, 0, 0.6, 1.1), looked(3, 3, 0.7, 1 / 1.1), looked(6, 6, 0.7, 1.1)},
                  {3}},
        GroupCase{"TwoFramesWithoutDoNotEndACrossing",
                  {looked(0, 0, 0.8, 0.8), looked(3, 3, 0.4, 1.0), looked(6, 6, 0.3, 1.0),
                   looked(9, 9, 0.8, 1.1), looked(12, 12, 0.4, 1.0)},
                  {9}},
        GroupCase{"ThreeFramesWithoutDo",
                  {looked(0, 0, 0.8, 1.0), looked(3, 3, 0.4, 1.0), looked(6, 6, 0.4, 1.0),
                   looked(9, 9, 0.4, 1.0), looked(12, 12, 0.8, 0.9), looked(15, 15, 0.8, 1.2)},
                  {0, 12}},
        GroupCase{"AGapInTheTrackEndsACrossing",
                  {looked(0, 0, 0.8, 1.2), looked(3, 3, 0.8, 1.1), looked(40, 30, 0.8, 1.3)},
                  {3, 40}},
        GroupCase{"TheLastCrossingEndsWithTheVideo", {looked(0, 0, 0.5, 1.5)}, {0}}),
    group_name);

}  // namespace
}  // namespace cw::frames

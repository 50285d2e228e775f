#include "tools/report/pairing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace cw::tools {
namespace {

// A crossing `east` and `north` metres from a point in Matsumoto; a name alone without them.
SurveyCrossing at(const std::string& name, double east, double north) {
  const double lat0 = 36.2381, lon0 = 137.9691;
  const double per_degree = 6371008.8 * 3.14159265358979323846 / 180.0;
  return {name,
          LatLon{lat0 + north / per_degree,
                 lon0 + east / (per_degree * std::cos(lat0 * 3.14159265358979323846 / 180.0))}};
}
SurveyCrossing named(const std::string& name) { return {name, std::nullopt}; }

TEST(Distance, AgreesWithKnownDistances) {
  EXPECT_NEAR(distance_metres(*at("a", 0, 0).position, *at("b", 30, 40).position), 50.0, 0.01);
  // One degree of latitude on the mean sphere.
  EXPECT_NEAR(distance_metres({0, 0}, {1, 0}), 111195.08, 0.01);
  EXPECT_NEAR(distance_metres({10, 20}, {10, 20}), 0.0, 1e-9);
}

struct PairCase {
  const char* label;
  std::vector<SurveyCrossing> now, before;
  double radius;
  std::vector<std::pair<std::size_t, std::size_t>> pairs;  // current, earlier
  std::vector<std::size_t> ambiguous;                      // current indices
  std::vector<std::size_t> unpaired_now, unpaired_before;
};

TEST(PairSurveys, PairsOneToOneNearestFirst) {
  const std::vector<PairCase> cases = {
      {"within the radius, names do not matter",
       {at("IMG_1", 0, 0), at("IMG_2", 200, 0)},
       {at("x", 203, 1), at("y", 4, -3)},
       15,
       {{1, 0}, {0, 1}},
       {},
       {},
       {}},
      {"beyond the radius: unpaired even with the same name",
       {at("IMG_1", 0, 0)},
       {at("IMG_1", 16, 0)},
       15,
       {},
       {},
       {0},
       {0}},
      {"a larger radius reaches it",
       {at("IMG_1", 0, 0)},
       {at("IMG_1", 16, 0)},
       20,
       {{0, 0}},
       {},
       {},
       {}},
      {"one to one: the nearer current crossing wins, the other stays unpaired",
       {at("a", 0, 0), at("b", 9, 0)},
       {at("e", 6, 0)},
       15,
       {{1, 0}},
       {},
       {0},
       {}},
      {"nearest first: the shortest pair is made even where it leaves another without one",
       {at("a", 0, 0), at("b", 10, 0)},
       {at("e1", 7, 0), at("e2", 16, 0)},
       15,
       {{1, 0}},
       {},
       {0},
       {1}},
      {"two earlier crossings about equally near: ambiguous, both left unpaired",
       {at("a", 0, 0)},
       {at("e1", 5, 0), at("e2", -6, 0)},
       15,
       {},
       {0},
       {},
       {0, 1}},
      {"clearly nearer is not ambiguous",
       {at("a", 0, 0)},
       {at("e1", 3, 0), at("e2", -8, 0)},
       15,
       {{0, 0}},
       {},
       {},
       {1}},
      {"name fallback when the current photo has no position",
       {named("IMG_7"), at("IMG_8", 0, 0)},
       {at("IMG_7", 500, 0), at("IMG_8", 2, 0)},
       15,
       {{1, 1}, {0, 0}},
       {},
       {},
       {}},
      {"name fallback when the earlier table has no positions (today's CSV)",
       {at("IMG_1", 0, 0), at("IMG_2", 100, 0), at("IMG_3", 200, 0)},
       {named("IMG_2"), named("IMG_1"), named("IMG_9")},
       15,
       {{0, 1}, {1, 0}},
       {},
       {2},
       {2}},
      {"a name carried twice on either side pairs neither",
       {named("a"), named("a"), named("b")},
       {named("a"), named("b"), named("b")},
       15,
       {},
       {0, 1, 2},
       {},
       {0, 1, 2}},
      {"nothing to pair", {}, {at("e", 0, 0)}, 15, {}, {}, {}, {0}},
  };
  for (const PairCase& c : cases) {
    SCOPED_TRACE(c.label);
    const SurveyPairing p = pair_surveys(c.now, c.before, c.radius);
    std::vector<std::pair<std::size_t, std::size_t>> got;
    for (const CrossingPair& pair : p.pairs) got.emplace_back(pair.current, pair.earlier);
    EXPECT_EQ(got, c.pairs);
    std::vector<std::size_t> ambiguous;
    for (const AmbiguousCrossing& a : p.ambiguous) ambiguous.push_back(a.current);
    EXPECT_EQ(ambiguous, c.ambiguous);
    EXPECT_EQ(p.unpaired_current, c.unpaired_now);
    EXPECT_EQ(p.unpaired_earlier, c.unpaired_before);
  }
}

TEST(PairSurveys, RecordsHowEachPairWasMadeAndTheCandidates) {
  const SurveyPairing p =
      pair_surveys({at("a", 0, 0), named("b"), at("c", 300, 0)},
                   {at("x", 3, 4), named("b"), at("y", 300, 5), at("z", 300, -5.5)}, 15);
  ASSERT_EQ(p.pairs.size(), 2u);
  EXPECT_EQ(p.pairs[0].by, CrossingPair::By::kPosition);
  EXPECT_NEAR(p.pairs[0].distance_m, 5.0, 0.01);
  EXPECT_EQ(p.pairs[1].by, CrossingPair::By::kName);
  ASSERT_EQ(p.ambiguous.size(), 1u);
  EXPECT_EQ(p.ambiguous[0].current, 2u);
  EXPECT_TRUE(p.ambiguous[0].by_position);
  EXPECT_EQ(p.ambiguous[0].candidates, (std::vector<std::size_t>{2, 3}));
}

}  // namespace
}  // namespace cw::tools

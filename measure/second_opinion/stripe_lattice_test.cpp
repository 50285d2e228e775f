#include "measure/second_opinion/stripe_lattice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace cw::measure {
namespace {

std::vector<double> profile_of(const std::string& text) {
  std::vector<double> p;
  for (char c : text) p.push_back(c == '.' ? 0.0 : (c - '0') / 10.0);
  return p;
}

// Three clear stripes at level 0.5 and what lies beyond them, one period (8 columns) apart.
struct Case {
  const char* name;
  std::string profile;
  std::size_t stripes;
};

TEST(StripeLattice, AddsTheWornStripesTheSpacingPredicts) {
  const Case cases[] = {
      // clang-format off
      {"clear stripes only",        "........9999....9999....9999............", 3},
      {"worn stripes on both sides", "3333....9999....9999....9999....4444....", 5},
      {"worn further out",          "....2...3333....9999....9999....9999....", 4},
      {"too faint to count",        "1111....9999....9999....9999....1111....", 3},
      {"paving as bright in its gaps", "........9999....9999....9999444444444444", 3},
      {"a lone line, not a stripe", "........9999....9999....9999.....9......", 3},
      {"cut by the end, 3 of 4 inside", "333....9999....9999....9999.............", 4},
      {"cut by the end, 1 of 4 inside", "3....9999....9999....9999...............", 3},
      // clang-format on
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<double> profile = profile_of(c.profile);
    const std::vector<Plateau> found = plateaus(profile, 0.5, 0.3);
    const PlateauSequence seq = regular_sequence(found, SequenceRules());
    ASSERT_EQ(seq.members.size(), 3u);
    const std::vector<StripeSpan> stripes = complete_stripes(profile, found, seq, LatticeRules());
    EXPECT_EQ(stripes.size(), c.stripes);
    for (std::size_t i = 1; i < stripes.size(); ++i)
      EXPECT_GT(stripes[i].start, stripes[i - 1].end);
  }
}

TEST(StripeLattice, ClearStripesReachToHalfTheirMeanAndTheWearIsWhatTheyLack) {
  // Blurred edges at 0.6 and 0.3 around a plateau of 0.8: the stripe takes the 0.6 columns.
  const std::vector<double> profile = profile_of("..3688883....3688883....3688883..");
  const std::vector<Plateau> found = plateaus(profile, 0.7, 0.3);
  const PlateauSequence seq = regular_sequence(found, SequenceRules());
  const std::vector<StripeSpan> stripes = complete_stripes(profile, found, seq, LatticeRules());
  ASSERT_EQ(stripes.size(), 3u);
  EXPECT_EQ(stripes[0].start, 3);
  EXPECT_EQ(stripes[0].end, 8);
  EXPECT_TRUE(stripes[0].clear);
  // Over those columns 0.6, 0.8 x 4: mean 0.76, so 24 % of the paint is missing.
  EXPECT_NEAR(unpainted_share(profile, stripes), 0.24, 1e-12);
  EXPECT_EQ(unpainted_share(profile, {}), 1.0);
  EXPECT_TRUE(complete_stripes(profile, found, PlateauSequence{}, LatticeRules()).empty());
}

}  // namespace
}  // namespace cw::measure

#include "measure/second_opinion/stripe_plateaus.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace cw::measure {
namespace {

// A profile drawn as text: digits are tenths of a share ('9' 0.9), '.' is 0.
std::vector<double> profile_of(const std::string& text) {
  std::vector<double> p;
  for (char c : text) p.push_back(c == '.' ? 0.0 : (c - '0') / 10.0);
  return p;
}

TEST(StripePlateaus, PlateausAreRunsAtTheLevelWithNarrowBreaksJoined) {
  // Runs of 4, 9 (broken by one column at 0.2, narrower than 0.15 * (4 + 4)) and 2.
  const std::vector<double> p = profile_of("..8888....888828888....99..");
  const std::vector<Plateau> found = plateaus(p, 0.5, 0.15);
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found[0].start, 2);
  EXPECT_EQ(found[0].end, 6);
  EXPECT_DOUBLE_EQ(found[0].mean, 0.8);
  EXPECT_EQ(found[1].start, 10);
  EXPECT_EQ(found[1].end, 19);
  EXPECT_DOUBLE_EQ(found[1].mean, (0.8 * 8 + 0.2) / 9);
  EXPECT_EQ(found[2].width(), 2);
  // Joining compares the runs themselves, so that joined runs do not go on to swallow their
  // neighbours: runs of 1 one column apart stay apart.
  EXPECT_EQ(plateaus(profile_of(".9.9.9.9."), 0.5, 0.3).size(), 4u);
  EXPECT_EQ(plateaus(profile_of(".99.99.99"), 0.5, 0.3).size(), 1u);
  EXPECT_TRUE(plateaus(profile_of("....."), 0.5, 0.3).empty());
}

TEST(StripePlateaus, TheLongestRegularSequenceWithWeakEndsTrimmed) {
  const struct {
    const char* name;
    std::string profile;
    std::vector<std::size_t> members;
  } cases[] = {
      // clang-format off
      {"five stripes",              "..9999....9999....9999....9999....9999..", {0, 1, 2, 3, 4}},
      {"a fragment passed over",    "..9999.....9999..9..9999.....9999......", {0, 1, 3, 4}},
      {"a faint end",               "..3333....9999....9999....9999..........", {1, 2, 3}},
      {"a narrow end cut by the edge", "99....9999....9999....9999....9999....", {1, 2, 3, 4}},
      {"paving beside: finer dots", "..9999....9999....9999....9.9.9.9.9.9.9.", {0, 1, 2}},
      {"nothing",                   "..........", {}},
      // clang-format on
  };
  SequenceRules rules;
  rules.min_width = 2;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<Plateau> found = plateaus(profile_of(c.profile), 0.25, 0.3);
    EXPECT_EQ(regular_sequence(found, rules).members, c.members);
  }
}

}  // namespace
}  // namespace cw::measure

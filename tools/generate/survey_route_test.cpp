#include "tools/generate/survey_route.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace cw::tools {
namespace {

bool same_time(const ClockTime& a, const ClockTime& b) {
  return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour &&
         a.minute == b.minute && a.second == b.second;
}

TEST(SurveyRoute, StaysInsideItsTownAndSeedsReachEveryQuarterOfTheGlobe) {
  std::set<std::string> quarters;
  for (std::uint64_t seed = 0; seed < 40; ++seed) {
    SCOPED_TRACE(seed);
    const Town& town = town_for_seed(seed);
    EXPECT_EQ(&town, &town_for_seed(seed));
    const std::vector<SurveyFix> route = survey_route(seed, 30);
    ASSERT_EQ(route.size(), 30u);
    for (const SurveyFix& f : route) {
      EXPECT_GE(f.latitude, town.min_latitude);
      EXPECT_LE(f.latitude, town.max_latitude);
      EXPECT_GE(f.longitude, town.min_longitude);
      EXPECT_LE(f.longitude, town.max_longitude);
      quarters.insert(std::string(f.latitude < 0 ? "S" : "N") + (f.longitude < 0 ? "W" : "E"));
    }
    // One photo after another, each on its own crossing.
    for (std::size_t i = 1; i < route.size(); ++i) {
      const ClockTime& a = route[i - 1].utc;
      const ClockTime& b = route[i].utc;
      EXPECT_LT(std::make_tuple(a.year, a.month, a.day, a.hour, a.minute, a.second),
                std::make_tuple(b.year, b.month, b.day, b.hour, b.minute, b.second));
    }
    // The camera's clock runs on the town's time.
    EXPECT_TRUE(same_time(route[0].local, add_seconds(route[0].utc, town.utc_offset_hours * 3600)));
  }
  EXPECT_EQ(quarters, (std::set<std::string>{"NE", "NW", "SE", "SW"}));
}

TEST(SurveyRoute, TheSameSeedGivesTheSameRouteAndAPrefixForFewerPhotos) {
  const std::vector<SurveyFix> a = survey_route(7, 12), b = survey_route(7, 5);
  for (std::size_t i = 0; i < b.size(); ++i) {
    EXPECT_EQ(a[i].latitude, b[i].latitude);
    EXPECT_EQ(a[i].longitude, b[i].longitude);
  }
  EXPECT_NE(survey_route(8, 1)[0].latitude, a[0].latitude);
}

TEST(AddSeconds, CrossesDaysMonthsYearsAndLeapDays) {
  struct Case {
    ClockTime from;
    std::int64_t seconds;
    ClockTime want;
  };
  const std::vector<Case> cases = {
      {{2024, 2, 28, 23, 0, 0}, 3600, {2024, 2, 29, 0, 0, 0}},
      {{2023, 2, 28, 23, 0, 0}, 3600, {2023, 3, 1, 0, 0, 0}},
      {{2024, 12, 31, 23, 59, 59}, 1, {2025, 1, 1, 0, 0, 0}},
      {{2025, 1, 1, 3, 0, 0}, -5 * 3600, {2024, 12, 31, 22, 0, 0}},
      {{2024, 3, 1, 9, 0, 0}, 365 * 86400, {2025, 3, 1, 9, 0, 0}},
      {{2000, 1, 1, 0, 0, 0}, 0, {2000, 1, 1, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    const ClockTime got = add_seconds(c.from, c.seconds);
    EXPECT_TRUE(same_time(got, c.want)) << got.year << "-" << got.month << "-" << got.day << " "
                                        << got.hour << ":" << got.minute << ":" << got.second;
  }
}

}  // namespace
}  // namespace cw::tools

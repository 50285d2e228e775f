#include "tools/frames/utc_time.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace cw::frames {
namespace {

// 2024-05-06T09:12:30Z in seconds since the epoch.
constexpr double kMorning = 1714986750.0;

struct TimeCase {
  const char* text;
  std::optional<double> utc;  // nothing: refused
  int zone_minutes;
};

class ParseIso8601 : public ::testing::TestWithParam<TimeCase> {};

TEST_P(ParseIso8601, ReadsTheInstantAndItsZone) {
  const TimeCase& c = GetParam();
  const std::optional<ZonedTime> t = parse_iso8601(c.text);
  ASSERT_EQ(t.has_value(), c.utc.has_value()) << c.text;
  if (!t) return;
  EXPECT_DOUBLE_EQ(t->utc_seconds, *c.utc) << c.text;
  EXPECT_EQ(t->zone_minutes, c.zone_minutes) << c.text;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ParseIso8601,
    ::testing::Values(TimeCase{"2024-05-06T09:12:30Z", kMorning, 0},
                      TimeCase{"2024-05-06 09:12:30Z", kMorning, 0},
                      TimeCase{"2024-05-06T09:12:30.25Z", kMorning + 0.25, 0},
                      TimeCase{"2024-05-06T09:12:30,5Z", kMorning + 0.5, 0},
                      TimeCase{"2024-05-06T18:12:30+09:00", kMorning, 540},
                      TimeCase{"2024-05-06T18:12:30+0900", kMorning, 540},
                      TimeCase{"2024-05-06T06:12:30-03", kMorning, -180},
                      TimeCase{"2024-05-06T09:12:30.000000Z", kMorning, 0},  // libavformat's
                      TimeCase{"2024-02-29T00:00:00Z", 1709164800.0, 0},
                      TimeCase{"2024-05-06T09:12:30", std::nullopt, 0},  // no zone: no instant
                      TimeCase{"2024-05-06T09:12:30+15:00", std::nullopt, 0},
                      TimeCase{"2023-02-29T00:00:00Z", std::nullopt, 0},
                      TimeCase{"2024-13-01T00:00:00Z", std::nullopt, 0},
                      TimeCase{"2024-05-06T24:00:00Z", std::nullopt, 0},
                      TimeCase{"2024-05-06T09:60:00Z", std::nullopt, 0},
                      TimeCase{"2024-05-06T09:12:30.Z", std::nullopt, 0},
                      TimeCase{"2024-05-06T09:12:30Zjunk", std::nullopt, 0},
                      TimeCase{"2024-05-06", std::nullopt, 0}, TimeCase{"", std::nullopt, 0}));

TEST(FormatUtcMillis, RoundsToMillisecondsOverDayAndYearEnds) {
  EXPECT_EQ(format_utc_millis(kMorning + 0.4), "2024-05-06T09:12:30.400Z");
  EXPECT_EQ(format_utc_millis(kMorning + 0.9996), "2024-05-06T09:12:31.000Z");
  EXPECT_EQ(format_utc_millis(1704067199.9999), "2024-01-01T00:00:00.000Z");
  EXPECT_EQ(format_utc_millis(-0.5), "1969-12-31T23:59:59.500Z");
  EXPECT_THROW(format_utc_millis(1e300), std::domain_error);
}

TEST(UtcDayOf, CountsWholeDaysDownward) {
  EXPECT_EQ(utc_day_of(0.0), 0);
  EXPECT_EQ(utc_day_of(-1.0), -1);
  EXPECT_EQ(utc_day_of(kMorning), 19849);
}

}  // namespace
}  // namespace cw::frames

#include "common/civil_date.h"

#include <gtest/gtest.h>

namespace cw {
namespace {

TEST(CivilDate, KnownDays) {
  EXPECT_EQ(days_from_civil(1970, 1, 1), 0);
  EXPECT_EQ(days_from_civil(1969, 12, 31), -1);
  EXPECT_EQ(days_from_civil(2000, 3, 1), 11017);  // after a leap day of a year divisible by 400
  EXPECT_EQ(days_from_civil(2024, 2, 29), 19782);
  EXPECT_EQ(days_from_civil(2100, 3, 1) - days_from_civil(2100, 2, 28), 1);  // 2100 is no leap year
}

TEST(CivilDate, BackAndForthOverFourCenturies) {
  int last_y = 0, last_m = 0, last_d = 0;
  for (std::int64_t z = days_from_civil(1900, 1, 1); z <= days_from_civil(2300, 1, 1); ++z) {
    int y = 0, m = 0, d = 0;
    civil_from_days(z, y, m, d);
    ASSERT_EQ(days_from_civil(y, m, d), z) << y << "-" << m << "-" << d;
    if (last_y != 0) {
      // The next day: the day, the month or the year moves on by one.
      const bool next = (y == last_y && m == last_m && d == last_d + 1) ||
                        (y == last_y && m == last_m + 1 && d == 1) ||
                        (y == last_y + 1 && m == 1 && d == 1 && last_m == 12 && last_d == 31);
      ASSERT_TRUE(next) << y << "-" << m << "-" << d;
    }
    last_y = y;
    last_m = m;
    last_d = d;
  }
}

}  // namespace
}  // namespace cw

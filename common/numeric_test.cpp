#include "common/numeric.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <vector>

namespace cw {
namespace {

TEST(Numeric, TruncatesTowardZero) {
  struct Case {
    double in;
    std::int64_t out;
  };
  const Case cases[] = {{2.7, 2}, {-0.3, 0}, {-1.5, -1}, {0.0, 0}, {-0.0, 0}, {599.999, 599}};
  for (const Case& c : cases) EXPECT_EQ(truncate_toward_zero(c.in), c.out) << c.in;
}

TEST(Numeric, RefusesValuesWithoutAnInteger) {
  EXPECT_THROW(truncate_toward_zero(std::numeric_limits<double>::quiet_NaN()), std::domain_error);
  EXPECT_THROW(truncate_toward_zero(std::numeric_limits<double>::infinity()), std::domain_error);
  EXPECT_THROW(truncate_toward_zero(1e300), std::domain_error);
  EXPECT_THROW(truncate_to_int(3e9), std::domain_error);
  EXPECT_EQ(truncate_to_int(-2147483648.5), std::numeric_limits<int>::min());
}

TEST(Numeric, ZeroDivisorBecomesOneThousandth) {
  EXPECT_EQ(nonzero_divisor(0.0), 0.001);
  EXPECT_EQ(nonzero_divisor(-0.0), 0.001);
  EXPECT_EQ(nonzero_divisor(-3.0), -3.0);
}

TEST(Numeric, FloorDivisionRoundsDown) {
  EXPECT_EQ(floor_div(-11, 2), -6);
  EXPECT_EQ(floor_div(11, 2), 5);
  EXPECT_EQ(floor_div(-10, 2), -5);
  EXPECT_EQ(floor_div(0, 2), 0);
  EXPECT_EQ(floor_div(-1, 5), -1);
}

TEST(Numeric, MedianOfOddAndEvenCountsAndOfNone) {
  struct Case {
    std::vector<double> values;
    std::optional<double> median;
  };
  const Case cases[] = {
      {{}, std::nullopt},
      {{4.0}, 4.0},
      {{3.0, 1.0, 2.0}, 2.0},       // unsorted: the middle of the sorted values
      {{4.0, 1.0, 3.0, 2.0}, 2.5},  // even: the mean of the two middle values
      {{0.1, 0.2}, (0.1 + 0.2) / 2.0},
      {{-1.0, 5.0, 5.0, 7.0, -9.0, 2.0}, 3.5},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(median(c.values), c.median) << c.values.size() << " values";
    EXPECT_EQ(median_or(c.values, -7.0), c.median.value_or(-7.0)) << c.values.size() << " values";
  }
}

TEST(Numeric, PiAndTheEarthsRadius) {
  EXPECT_EQ(kPi, std::acos(-1.0));
  EXPECT_EQ(kEarthRadiusMetres, 6371008.8);
}

}  // namespace
}  // namespace cw

#pragma once
// The numeric rules every stage and program shares: truncation toward zero, floor division, the
// 0.001 stand-in for a zero coordinate difference, the median, pi and the Earth's radius. Each
// rule lives here once so that the stages and the programs agree to the last bit.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace cw {

inline constexpr double kPi = 3.14159265358979323846;
// The Earth's mean radius, of the sphere that turns degrees into metres on the ground.
inline constexpr double kEarthRadiusMetres = 6371008.8;

// Truncates a double toward zero (2.7 -> 2, -0.3 -> 0, -1.5 -> -1). A NaN or a value outside the
// range of int64 cannot become a coordinate; it is a programming error, reported by an exception
// instead of the undefined behaviour of a raw cast.
inline std::int64_t truncate_toward_zero(double v) {
  // 2^63 is exactly representable; every double strictly below it (and >= -2^63) fits.
  constexpr double kLimit = 9223372036854775808.0;
  if (!(v > -kLimit - 1024.0 && v < kLimit)) {
    throw std::domain_error("value cannot be truncated to an integer");
  }
  return static_cast<std::int64_t>(v);
}

// As truncate_toward_zero, for values that must fit an int (pixel coordinates, 8-bit levels).
inline int truncate_to_int(double v) {
  const std::int64_t t = truncate_toward_zero(v);
  if (t < std::numeric_limits<int>::min() || t > std::numeric_limits<int>::max()) {
    throw std::domain_error("value does not fit a pixel coordinate");
  }
  return static_cast<int>(t);
}

// A coordinate difference used as a divisor: 0 is replaced by 0.001 so that every quotient is
// defined; any other difference is used as it stands.
inline double nonzero_divisor(double difference) { return difference == 0.0 ? 0.001 : difference; }

// Quotient rounded toward negative infinity: floor_div(-11, 2) == -6, floor_div(11, 2) == 5.
// The divisor must be positive.
inline std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

// The median of `values`: the middle value of an odd count, the mean of the two middle values of
// an even count ((a + b) / 2, in that order). An empty list has none: std::nullopt.
inline std::optional<double> median(std::vector<double> values) {
  if (values.empty()) return std::nullopt;
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

// As median, with `if_empty` standing in for the median of an empty list.
inline double median_or(std::vector<double> values, double if_empty) {
  return median(std::move(values)).value_or(if_empty);
}

}  // namespace cw

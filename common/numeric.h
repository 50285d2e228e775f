#pragma once
// The numeric rules every stage shares: truncation toward zero, floor division and the 0.001
// stand-in for a zero coordinate difference. Each rule lives here once so that the stages agree
// to the last bit.

#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>

namespace cw {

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

}  // namespace cw

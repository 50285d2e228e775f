#include "measure/axis_row.h"

#include <cstdint>
#include <stdexcept>

#include "common/numeric.h"

namespace cw::measure {

int axis_y(const AxisSegment& seg, int x) {
  const std::int64_t rise = static_cast<std::int64_t>(seg.vec2.y) - seg.vec1.y;
  const std::int64_t run_from_start = static_cast<std::int64_t>(x) - seg.vec1.x;
  std::int64_t product = 0;
  if (__builtin_mul_overflow(rise, run_from_start, &product)) {
    throw std::overflow_error("axis row product leaves 64 bits");
  }
  const double divisor =
      nonzero_divisor(static_cast<double>(static_cast<std::int64_t>(seg.vec2.x) - seg.vec1.x));
  // The product is bounded by the pixel count of the image, far below 2^53, so converting it is
  // exact and the division is the correctly rounded quotient of the two integers.
  const double quotient = static_cast<double>(product) / divisor;
  const double row = quotient + static_cast<double>(seg.vec1.y);
  return truncate_to_int(row);
}

}  // namespace cw::measure

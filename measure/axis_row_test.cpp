#include "measure/axis_row.h"

#include <gtest/gtest.h>

#include <climits>
#include <stdexcept>

#include <opencv2/core.hpp>

namespace cw::measure {
namespace {

TEST(AxisRow, FollowsTheLineWithTruncationTowardZero) {
  struct Case {
    AxisSegment seg;
    int x;
    int row;
  };
  const Case cases[] = {
      // The end points themselves.
      {{{0, 10}, {99, 50}}, 0, 10},
      {{{0, 10}, {99, 50}}, 99, 50},
      // Descending line: -10 / 3 + 10 = 6.67 and -20 / 3 + 10 = 3.33.
      {{{0, 10}, {3, 0}}, 1, 6},
      {{{0, 10}, {3, 0}}, 2, 3},
      // True division, not integer division of the product.
      {{{0, 0}, {3, 2}}, 2, 1},
      // A negative row is truncated toward zero, not floored: -5 / 10 = -0.5 gives 0.
      {{{0, 0}, {10, -5}}, 1, 0},
      {{{0, 0}, {10, -5}}, 3, -1},
      // End points given right to left describe the same line.
      {{{99, 50}, {0, 10}}, 0, 10},
      {{{99, 50}, {0, 10}}, 50, 30},
      // A vertical segment divides by 0.001: its own column gives y1, the next one far off.
      {{{5, 2}, {5, 9}}, 5, 2},
      {{{5, 2}, {5, 9}}, 6, 7002},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(axis_y(c.seg, c.x), c.row)
        << "(" << c.seg.vec1 << ", " << c.seg.vec2 << ") at x = " << c.x;
  }
}

TEST(AxisRow, RefusesRowsBeyondIntegerRange) {
  const AxisSegment huge{{INT_MIN, INT_MIN}, {INT_MAX, INT_MAX}};
  EXPECT_THROW(axis_y(huge, INT_MAX), std::overflow_error);
  const AxisSegment vertical{{0, 0}, {0, 1000}};
  EXPECT_THROW(axis_y(vertical, 10000), std::domain_error);
}

}  // namespace
}  // namespace cw::measure

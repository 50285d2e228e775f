#pragma once
// The row of the crossing axis at a given column, the one rule every measurement on the axis uses.

#include "measure/axis_segment.h"

namespace cw::measure {

// Row (y) of the line through seg.vec1 = (x1, y1) and seg.vec2 = (x2, y2) at column x:
// trunc(((y2 - y1) * (x - x1)) / (x2 - x1) + y1), the product an exact integer, the quotient a
// true division in double (0.001 stands in for a zero x2 - x1), the sum in double, the result
// truncated toward zero. Gives y1 at x1 and y2 at x2; for x between x1 and x2 the row lies between
// y1 and y2, so for a segment inside an image every sampled row is inside it too.
// Throws std::overflow_error if the integer product leaves 64 bits and std::domain_error if the row
// does not fit an int; neither happens for points of an image.
int axis_y(const AxisSegment& seg, int x);

}  // namespace cw::measure

#pragma once
// The crossing axis: the two border points between which it runs.

#include <opencv2/core/types.hpp>

namespace cw::measure {

// Integer points (x = column, y = row) on the image border; vec1 is the end on the side of
// column 0, vec2 the end on the side of the last column.
struct AxisSegment {
  cv::Point vec1;
  cv::Point vec2;
};

}  // namespace cw::measure

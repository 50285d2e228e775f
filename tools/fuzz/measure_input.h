#pragma once
// Turns arbitrary fuzz bytes into valid inputs of the measurement stages, and back for seeds.

#include <cstddef>
#include <cstdint>
#include <vector>

#include <opencv2/core.hpp>

#include "measure/axis_segment.h"
#include "measure/counter.h"

namespace cw::fuzz {

// Byte layout, read front to back; bytes past the end of the input read as 0, so every input
// decodes:
//   width byte, height byte: each size is byte % 64 + 1 pixels;
//   flags byte: see the k* flags below;
//   four settings (dif_white_line, standard_white_width, width_ratio, standard_white), each a
//     selector byte: below 0x80 it picks kParamTable[selector % size]; from 0x80 on, the next 8
//     bytes are a little-endian IEEE double, a NaN or infinity reading as 0;
//   with kExplicitAxis: x1, y1, x2, y2 bytes, each taken modulo the width or height;
//   the closed mask, then (with kOwnRawMask) the raw mask, each either a bitmap (one bit per
//   pixel, row by row, least significant bit first) or, with kShapes, a count byte (% 33) and that
//   many 5-byte shapes: x, y, width, height, shear (signed).
constexpr std::uint8_t kExplicitAxis = 1;  // axis points from the input instead of the axis stage
constexpr std::uint8_t kOwnRawMask = 2;    // the raw mask has its own pixels (else a copy)
constexpr std::uint8_t kShapes = 4;        // masks are drawn from shapes (else bitmaps)
constexpr std::uint8_t kViews = 8;         // masks are windows into larger white buffers

// Settings a selector byte below 0x80 picks: the usual fractions and the edges around them.
extern const std::vector<double> kParamTable;

// A sheared band of white: rows y .. y + height - 1; row y + i covers the columns from
// x + floor(i * shear / 8) on, `width` of them, clipped to the mask.
struct Shape {
  std::uint8_t x = 0;
  std::uint8_t y = 0;
  std::uint8_t width = 1;   // pixels = byte % 64 + 1
  std::uint8_t height = 1;  // pixels = byte % 64 + 1
  std::int8_t shear = 0;    // eighths of a column per row
};

struct MeasureInput {
  cv::Mat closed;  // CV_8UC1, pixels 0 or 255
  cv::Mat raw;     // CV_8UC1, same size, pixels 0 or 255
  measure::CountParams params;
  bool explicit_axis = false;
  measure::AxisSegment axis;  // with explicit_axis: both points inside the masks
  bool views = false;         // closed and raw are non-continuous windows
};

MeasureInput decode_measure_input(const std::uint8_t* data, std::size_t size);

// What a seed holds, written in the layout above. The masks are given as shapes; without kShapes
// in `flags` they are drawn and written pixel by pixel.
struct SeedPlan {
  int width = 1;   // 1..64
  int height = 1;  // 1..64
  std::uint8_t flags = 0;
  measure::CountParams params;
  measure::AxisSegment axis;  // written with kExplicitAxis
  std::vector<Shape> closed;
  std::vector<Shape> raw;  // written with kOwnRawMask
};

std::vector<std::uint8_t> encode_seed(const SeedPlan& plan);

}  // namespace cw::fuzz

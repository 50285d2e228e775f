#pragma once
// A photo's size read from its JPEG header alone, without decoding a pixel: what the memory
// budget of a run and the resources of a cluster task are planned from.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace cw::app {

// What the header of a JPEG file says about the image it holds.
struct JpegHeader {
  int width = 0;        // columns as stored, from the frame header (SOFn)
  int height = 0;       // rows as stored
  int orientation = 1;  // the Exif orientation tag, 1 to 8; 1 when absent or out of range
  // Orientations 5 to 8 turn the image a quarter turn when it is decoded upright, so the decoded
  // photo is `height` columns wide and `width` rows high.
  int upright_width() const { return orientation >= 5 ? height : width; }
  int upright_height() const { return orientation >= 5 ? width : height; }
  // Bytes of the decoded 8-bit, 3-channel image.
  std::uint64_t decoded_bytes() const {
    return static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) * 3u;
  }
};

// Parses the markers of a JPEG file up to its first frame header. nullopt when `bytes` is not a
// JPEG (no start-of-image marker), ends before a frame header, or states an empty frame. An Exif
// segment that cannot be read leaves the orientation at 1.
std::optional<JpegHeader> parse_jpeg_header(std::string_view bytes);

// Reads as much of the file at `path` as its header needs (the markers before the frame header,
// a few kilobytes in practice) and parses it; nullopt when the file cannot be read or is no JPEG.
std::optional<JpegHeader> read_jpeg_header(const std::string& path);

}  // namespace cw::app

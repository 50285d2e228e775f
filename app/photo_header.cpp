#include "app/photo_header.h"

#include <fstream>

namespace cw::app {
namespace {

// Why a parse of the bytes at hand gave no header.
enum class Outcome { kHeader, kNotJpeg, kTruncated };

struct Parsed {
  Outcome outcome = Outcome::kNotJpeg;
  JpegHeader header;
};

unsigned byte_at(std::string_view b, std::size_t i) { return static_cast<unsigned char>(b[i]); }

unsigned big_endian16(std::string_view b, std::size_t i) {
  return (byte_at(b, i) << 8) | byte_at(b, i + 1);
}

// Frame headers of every coding process: baseline, extended, progressive, lossless, arithmetic.
// C4 (Huffman tables), C8 (reserved) and CC (arithmetic conditioning) are not frames.
bool is_frame_header(unsigned marker) {
  return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// Markers that stand alone, without a length: TEM and the restart markers.
bool has_no_length(unsigned marker) { return marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7); }

// The orientation tag of a TIFF structure (the body of an Exif segment after "Exif\0\0"), or 1.
int tiff_orientation(std::string_view tiff) {
  if (tiff.size() < 8) return 1;
  const bool little = tiff.substr(0, 2) == "II";
  if (!little && tiff.substr(0, 2) != "MM") return 1;
  auto u16 = [&](std::size_t i) -> unsigned {
    return little ? (byte_at(tiff, i) | (byte_at(tiff, i + 1) << 8)) : big_endian16(tiff, i);
  };
  auto u32 = [&](std::size_t i) -> std::uint64_t {
    return little ? (std::uint64_t{u16(i)} | (std::uint64_t{u16(i + 2)} << 16))
                  : ((std::uint64_t{u16(i)} << 16) | std::uint64_t{u16(i + 2)});
  };
  if (u16(2) != 42) return 1;
  const std::uint64_t ifd = u32(4);
  if (ifd + 2 > tiff.size()) return 1;
  const unsigned entries = u16(ifd);
  for (unsigned e = 0; e < entries; ++e) {
    const std::uint64_t at = ifd + 2 + 12ull * e;
    if (at + 12 > tiff.size()) return 1;
    constexpr unsigned kOrientationTag = 0x0112;
    constexpr unsigned kShortType = 3;
    if (u16(at) == kOrientationTag) {
      if (u16(at + 2) != kShortType || u32(at + 4) != 1) return 1;
      const unsigned value = u16(at + 8);
      return value >= 1 && value <= 8 ? static_cast<int>(value) : 1;
    }
  }
  return 1;
}

Parsed parse(std::string_view b) {
  Parsed p;
  if (b.size() < 2) {
    p.outcome = b.empty() || byte_at(b, 0) == 0xFF ? Outcome::kTruncated : Outcome::kNotJpeg;
    return p;
  }
  if (byte_at(b, 0) != 0xFF || byte_at(b, 1) != 0xD8) return p;
  std::size_t i = 2;
  for (;;) {
    // A marker is one or more 0xFF fill bytes and a code.
    if (i >= b.size()) break;
    if (byte_at(b, i) != 0xFF) return p;  // garbage where a marker belongs
    while (i < b.size() && byte_at(b, i) == 0xFF) ++i;
    if (i >= b.size()) break;
    const unsigned marker = byte_at(b, i++);
    if (marker == 0xD8 || marker == 0xD9 || marker == 0xDA) return p;  // no frame before the scan
    if (has_no_length(marker)) continue;
    if (i + 2 > b.size()) break;
    const std::size_t length = big_endian16(b, i);
    if (length < 2) return p;
    if (is_frame_header(marker)) {
      // Length (2), precision (1), height (2), width (2).
      if (i + 7 > b.size()) break;
      p.header.height = static_cast<int>(big_endian16(b, i + 3));
      p.header.width = static_cast<int>(big_endian16(b, i + 5));
      if (p.header.width == 0 || p.header.height == 0) return p;
      p.outcome = Outcome::kHeader;
      return p;
    }
    if (marker == 0xE1) {
      if (i + length > b.size()) break;
      const std::string_view body = b.substr(i + 2, length - 2);
      constexpr std::string_view kExif("Exif\0\0", 6);
      if (body.substr(0, kExif.size()) == kExif) {
        p.header.orientation = tiff_orientation(body.substr(kExif.size()));
      }
    }
    i += length;
  }
  p.outcome = Outcome::kTruncated;
  return p;
}

}  // namespace

std::optional<JpegHeader> parse_jpeg_header(std::string_view bytes) {
  const Parsed p = parse(bytes);
  if (p.outcome != Outcome::kHeader) return std::nullopt;
  return p.header;
}

std::optional<JpegHeader> read_jpeg_header(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  // The header normally lies in the first few kilobytes; large Exif thumbnails push it further,
  // so read on in growing steps until the frame header or the end of the file.
  std::string bytes;
  std::size_t step = std::size_t{64} * 1024;
  for (;;) {
    const std::size_t old_size = bytes.size();
    bytes.resize(old_size + step);
    in.read(&bytes[old_size], static_cast<std::streamsize>(step));
    bytes.resize(old_size + static_cast<std::size_t>(in.gcount()));
    const Parsed p = parse(bytes);
    if (p.outcome == Outcome::kHeader) return p.header;
    if (p.outcome == Outcome::kNotJpeg || !in) return std::nullopt;
    step *= 2;
  }
}

}  // namespace cw::app

#include "tools/generate/gps_exif.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <vector>

namespace cw::tools {
namespace {

// TIFF field types used here.
constexpr std::uint16_t kByte = 1, kAscii = 2, kLong = 4, kRational = 5, kUndefined = 7;

struct Entry {
  std::uint16_t tag;
  std::uint16_t type;
  std::uint32_t count;
  std::string value;  // the value's bytes, little-endian
};

void put16(std::string& out, std::uint32_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}
void put32(std::string& out, std::uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

Entry ascii(std::uint16_t tag, const std::string& text) {
  return {tag, kAscii, static_cast<std::uint32_t>(text.size() + 1), text + '\0'};
}

Entry rationals(std::uint16_t tag, const std::vector<std::uint32_t>& num_den) {
  std::string v;
  for (const std::uint32_t x : num_den) put32(v, x);
  return {tag, kRational, static_cast<std::uint32_t>(num_den.size() / 2), v};
}

Entry long_value(std::uint16_t tag, std::uint32_t value) {
  std::string v;
  put32(v, value);
  return {tag, kLong, 1, v};
}

// Bytes an IFD of `entries` takes, with its values stored after it.
std::size_t ifd_size(const std::vector<Entry>& entries) {
  std::size_t n = 2 + 12 * entries.size() + 4;
  for (const Entry& e : entries) {
    if (e.value.size() > 4) n += e.value.size() + (e.value.size() % 2);
  }
  return n;
}

// Appends the IFD at offset `at` (from the TIFF header), its long values after it.
void append_ifd(std::string& tiff, const std::vector<Entry>& entries, std::uint32_t at) {
  std::string values;
  std::uint32_t value_at = at + static_cast<std::uint32_t>(2 + 12 * entries.size() + 4);
  put16(tiff, static_cast<std::uint32_t>(entries.size()));
  for (const Entry& e : entries) {
    put16(tiff, e.tag);
    put16(tiff, e.type);
    put32(tiff, e.count);
    if (e.value.size() <= 4) {
      std::string inline_value = e.value;
      inline_value.resize(4, '\0');
      tiff += inline_value;
    } else {
      put32(tiff, value_at + static_cast<std::uint32_t>(values.size()));
      values += e.value;
      if (values.size() % 2 != 0) values += '\0';  // values start on word boundaries
    }
  }
  put32(tiff, 0);  // no further IFD
  tiff += values;
}

// Degrees, minutes and thousandths of seconds of |angle|, carried so that none overflows.
std::vector<std::uint32_t> dms(double angle) {
  const auto milli = static_cast<std::uint64_t>(std::llround(std::fabs(angle) * 3600.0 * 1000.0));
  return {static_cast<std::uint32_t>(milli / 3600000),    1,
          static_cast<std::uint32_t>(milli / 60000 % 60), 1,
          static_cast<std::uint32_t>(milli % 60000),      1000};
}

std::string two(int v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02d", v);
  return buf;
}

std::string date_text(const ClockTime& t) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d:", t.year);
  return buf + two(t.month) + ":" + two(t.day);
}

}  // namespace

std::string gps_exif_segment(const SurveyFix& fix) {
  const std::vector<Entry> gps = {
      {0x0000, kByte, 4, std::string("\x02\x03\x00\x00", 4)},  // GPSVersionID 2.3.0.0
      ascii(0x0001, fix.latitude < 0 ? "S" : "N"),
      rationals(0x0002, dms(fix.latitude)),
      ascii(0x0003, fix.longitude < 0 ? "W" : "E"),
      rationals(0x0004, dms(fix.longitude)),
      rationals(0x0007, {static_cast<std::uint32_t>(fix.utc.hour), 1,
                         static_cast<std::uint32_t>(fix.utc.minute), 1,
                         static_cast<std::uint32_t>(fix.utc.second), 1}),
      ascii(0x001D, date_text(fix.utc)),
  };
  const std::vector<Entry> exif = {
      {0x9000, kUndefined, 4, "0232"},  // ExifVersion
      ascii(0x9003, date_text(fix.local) + " " + two(fix.local.hour) + ":" + two(fix.local.minute) +
                        ":" + two(fix.local.second)),
  };
  // IFD0 only points to the two sub-IFDs, which follow it.
  const std::uint32_t ifd0_at = 8;
  const std::uint32_t ifd0_size = 2 + 12 * 2 + 4;
  const std::uint32_t exif_at = ifd0_at + ifd0_size;
  const auto gps_at = static_cast<std::uint32_t>(exif_at + ifd_size(exif));
  const std::vector<Entry> ifd0 = {long_value(0x8769, exif_at), long_value(0x8825, gps_at)};

  std::string tiff = "II";
  put16(tiff, 42);
  put32(tiff, ifd0_at);
  append_ifd(tiff, ifd0, ifd0_at);
  append_ifd(tiff, exif, exif_at);
  append_ifd(tiff, gps, gps_at);

  const std::string payload = std::string("Exif\0\0", 6) + tiff;
  std::string segment = "\xFF\xE1";
  const std::size_t length = payload.size() + 2;
  segment += static_cast<char>((length >> 8) & 0xFF);
  segment += static_cast<char>(length & 0xFF);
  return segment + payload;
}

std::string insert_after_start_of_image(const std::string& jpeg, const std::string& segment) {
  if (jpeg.size() < 2 || jpeg[0] != '\xFF' || jpeg[1] != '\xD8') {
    throw std::invalid_argument("not a JPEG: no start-of-image marker");
  }
  return jpeg.substr(0, 2) + segment + jpeg.substr(2);
}

}  // namespace cw::tools

#pragma once
// Small JPEG files with an Exif block built byte by byte, for the tests of the position reading.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

namespace cw::tools::exif_test {

// One IFD entry; `value` holds the value's bytes already in the file's byte order.
struct Entry {
  std::uint16_t tag = 0;
  std::uint16_t type = 0;
  std::uint32_t count = 0;
  std::string value;
};

constexpr std::uint16_t kAscii = 2, kLong = 4, kRational = 5;

class TiffBuilder {
 public:
  explicit TiffBuilder(bool big_endian) : big_(big_endian) {}

  std::string u16(std::uint32_t v) const {
    std::string s(2, '\0');
    s[big_ ? 0 : 1] = static_cast<char>((v >> 8) & 0xFF);
    s[big_ ? 1 : 0] = static_cast<char>(v & 0xFF);
    return s;
  }
  std::string u32(std::uint32_t v) const {
    return big_ ? u16(v >> 16) + u16(v & 0xFFFF) : u16(v & 0xFFFF) + u16(v >> 16);
  }
  Entry ascii(std::uint16_t tag, const std::string& text) const {
    return {tag, kAscii, static_cast<std::uint32_t>(text.size() + 1), text + '\0'};
  }
  // Rationals from numerator-denominator pairs.
  Entry rationals(std::uint16_t tag,
                  const std::vector<std::pair<std::uint32_t, std::uint32_t>>& parts) const {
    std::string v;
    for (const auto& [n, d] : parts) v += u32(n) + u32(d);
    return {tag, kRational, static_cast<std::uint32_t>(parts.size()), v};
  }

  // A TIFF structure: IFD0 pointing to a GPS IFD and, when `exif` is not empty, an Exif IFD.
  std::string tiff(const std::vector<Entry>& gps, const std::vector<Entry>& exif = {}) const {
    std::vector<Entry> ifd0;
    const std::uint32_t ifd0_at = 8;
    const std::uint32_t ifd0_size = 2 + 12 * (exif.empty() ? 1 : 2) + 4;
    std::uint32_t next = ifd0_at + ifd0_size;
    std::uint32_t exif_at = 0;
    if (!exif.empty()) {
      exif_at = next;
      next += size_of(exif);
      ifd0.push_back({0x8769, kLong, 1, u32(exif_at)});
    }
    ifd0.push_back({0x8825, kLong, 1, u32(next)});
    std::string out = big_ ? "MM" : "II";
    out += u16(42) + u32(ifd0_at);
    out += ifd(ifd0, ifd0_at);
    if (!exif.empty()) out += ifd(exif, exif_at);
    out += ifd(gps, next);
    return out;
  }

 private:
  static std::uint32_t size_of(const std::vector<Entry>& entries) {
    std::uint32_t n = 2 + 12 * static_cast<std::uint32_t>(entries.size()) + 4;
    for (const Entry& e : entries) {
      if (e.value.size() > 4) n += static_cast<std::uint32_t>(e.value.size() + e.value.size() % 2);
    }
    return n;
  }
  std::string ifd(const std::vector<Entry>& entries, std::uint32_t at) const {
    std::string head = u16(static_cast<std::uint32_t>(entries.size()));
    std::string data;
    std::uint32_t data_at = at + 2 + 12 * static_cast<std::uint32_t>(entries.size()) + 4;
    for (const Entry& e : entries) {
      head += u16(e.tag) + u16(e.type) + u32(e.count);
      if (e.value.size() <= 4) {
        std::string v = e.value;
        v.resize(4, '\0');
        head += v;
      } else {
        head += u32(data_at + static_cast<std::uint32_t>(data.size()));
        data += e.value;
        if (data.size() % 2) data += '\0';
      }
    }
    return head + u32(0) + data;
  }
  bool big_;
};

// An APP1 Exif segment holding `tiff`.
inline std::string app1(const std::string& tiff) {
  const std::string payload = std::string("Exif\0\0", 6) + tiff;
  const std::size_t length = payload.size() + 2;
  return std::string("\xFF\xE1", 2) + static_cast<char>((length >> 8) & 0xFF) +
         static_cast<char>(length & 0xFF) + payload;
}

// A small grey JPEG with `segment` right after its start-of-image marker.
inline std::string jpeg_with(const std::string& segment) {
  std::vector<unsigned char> bytes;
  cv::imencode(".jpg", cv::Mat(16, 24, CV_8UC3, cv::Scalar(90, 120, 150)), bytes);
  const std::string jpeg(bytes.begin(), bytes.end());
  return jpeg.substr(0, 2) + segment + jpeg.substr(2);
}

}  // namespace cw::tools::exif_test

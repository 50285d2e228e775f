#include "app/photo_header.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <opencv2/imgcodecs.hpp>
#include <vector>

namespace cw::app {
namespace {

namespace fs = std::filesystem;

std::string encode(const std::string& ext, int width, int height,
                   const std::vector<int>& params = {}) {
  const cv::Mat image(height, width, CV_8UC3, cv::Scalar(30, 90, 150));
  std::vector<unsigned char> bytes;
  EXPECT_TRUE(cv::imencode(ext, image, bytes, params));
  return std::string(bytes.begin(), bytes.end());
}

// `segment` (marker, length and body) inserted right after the start-of-image marker.
std::string with_segment(const std::string& jpeg, const std::string& segment) {
  return jpeg.substr(0, 2) + segment + jpeg.substr(2);
}

std::string segment(unsigned char marker, const std::string& body) {
  const std::size_t length = body.size() + 2;
  return std::string{'\xFF', static_cast<char>(marker), static_cast<char>(length >> 8),
                     static_cast<char>(length & 0xFF)} +
         body;
}

// An Exif body whose first directory holds the orientation tag, in either byte order.
std::string exif_orientation(int orientation, bool little_endian) {
  std::string tiff = little_endian ? std::string("II\x2A\x00\x08\x00\x00\x00", 8)
                                   : std::string("MM\x00\x2A\x00\x00\x00\x08", 8);
  auto u16 = [&](unsigned v) {
    const char lo = static_cast<char>(v & 0xFF), hi = static_cast<char>(v >> 8);
    tiff += little_endian ? std::string{lo, hi} : std::string{hi, lo};
  };
  auto u32 = [&](unsigned v) {
    if (little_endian) {
      u16(v & 0xFFFF);
      u16(v >> 16);
    } else {
      u16(v >> 16);
      u16(v & 0xFFFF);
    }
  };
  u16(2);       // two entries: another tag first, then the orientation
  u16(0x010F);  // Make, ASCII, 4 bytes inline
  u16(2);
  u32(4);
  tiff += std::string("abc\0", 4);
  u16(0x0112);
  u16(3);
  u32(1);
  u16(static_cast<unsigned>(orientation));
  u16(0);
  u32(0);  // no next directory
  return std::string("Exif\0\0", 6) + tiff;
}

TEST(JpegHeader, SizeFromTheFrameHeaderOfEveryCodingProcess) {
  struct Case {
    const char* name;
    std::vector<int> params;
  };
  const Case cases[] = {{"baseline", {}},
                        {"progressive", {cv::IMWRITE_JPEG_PROGRESSIVE, 1}},
                        {"optimized", {cv::IMWRITE_JPEG_OPTIMIZE, 1}}};
  for (const Case& c : cases) {
    const std::optional<JpegHeader> h = parse_jpeg_header(encode(".jpg", 37, 21, c.params));
    ASSERT_TRUE(h) << c.name;
    EXPECT_EQ(h->width, 37) << c.name;
    EXPECT_EQ(h->height, 21) << c.name;
    EXPECT_EQ(h->orientation, 1) << c.name;
    EXPECT_EQ(h->decoded_bytes(), 37u * 21u * 3u) << c.name;
  }
}

TEST(JpegHeader, OrientationTurnsTheUprightSize) {
  const std::string jpeg = encode(".jpg", 40, 10);
  struct Case {
    int tag;
    bool little;
    int orientation;  // expected
  };
  const Case cases[] = {{1, true, 1}, {3, false, 3}, {5, true, 5}, {6, false, 6},
                        {8, true, 8}, {9, true, 1},  {0, false, 1}};
  for (const Case& c : cases) {
    const std::optional<JpegHeader> h =
        parse_jpeg_header(with_segment(jpeg, segment(0xE1, exif_orientation(c.tag, c.little))));
    ASSERT_TRUE(h) << c.tag;
    EXPECT_EQ(h->orientation, c.orientation) << c.tag;
    const bool turned = c.orientation >= 5;
    EXPECT_EQ(h->upright_width(), turned ? 10 : 40) << c.tag;
    EXPECT_EQ(h->upright_height(), turned ? 40 : 10) << c.tag;
  }
}

TEST(JpegHeader, ADamagedExifSegmentLeavesTheOrientationAlone) {
  const std::string jpeg = encode(".jpg", 8, 6);
  const std::string full = exif_orientation(6, true);
  for (const std::string& body : {std::string("Exif\0\0", 6), full.substr(0, 14),
                                  std::string("Exif\0\0XX*\0", 10), std::string("Other data")}) {
    const std::optional<JpegHeader> h = parse_jpeg_header(with_segment(jpeg, segment(0xE1, body)));
    ASSERT_TRUE(h);
    EXPECT_EQ(h->orientation, 1);
    EXPECT_EQ(h->width, 8);
  }
}

TEST(JpegHeader, NoHeaderFromWhatIsNoJpegOrEndsTooEarly) {
  const std::string jpeg = encode(".jpg", 16, 16);
  const std::string png = encode(".png", 16, 16);
  const std::size_t frame = jpeg.find("\xFF\xC0");
  ASSERT_NE(frame, std::string::npos);
  const std::string cases[] = {"",
                               "not a JPEG at all",
                               png,
                               jpeg.substr(0, 2),
                               jpeg.substr(0, frame + 6),  // frame header cut before the width
                               std::string("\xFF\xD8\xFF\xDA\x00\x02", 6),  // scan before a frame
                               std::string("\xFF\xD8\xFF\xC0\x00\x11\x08\x00\x00\x00\x10", 11)};
  for (const std::string& c : cases) EXPECT_FALSE(parse_jpeg_header(c)) << c.size() << " bytes";
}

TEST(JpegHeader, ReadsPastLargeSegmentsInTheFile) {
  const test_support::TempFolder folder("cw_header_");
  const fs::path path = folder.path() / "large_segments.JPG";
  // Three maximal application segments put the frame header some 192 KiB into the file.
  std::string jpeg = encode(".jpg", 300, 200);
  for (int i = 0; i < 3; ++i) jpeg = with_segment(jpeg, segment(0xE2, std::string(65533, 'x')));
  std::ofstream(path, std::ios::binary) << jpeg;
  const std::optional<JpegHeader> h = read_jpeg_header(path.string());
  ASSERT_TRUE(h);
  EXPECT_EQ(h->width, 300);
  EXPECT_EQ(h->height, 200);
  EXPECT_FALSE(read_jpeg_header((path.string() + ".missing")));
}

}  // namespace
}  // namespace cw::app

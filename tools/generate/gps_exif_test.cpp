#include "tools/generate/gps_exif.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "app/photo_header.h"

namespace cw::tools {
namespace {

std::string encoded(const cv::Mat& image) {
  std::vector<unsigned char> bytes;
  cv::imencode(".jpg", image, bytes);
  return std::string(bytes.begin(), bytes.end());
}

cv::Mat decode(const std::string& bytes) {
  return cv::imdecode(std::vector<unsigned char>(bytes.begin(), bytes.end()), cv::IMREAD_COLOR);
}

SurveyFix some_fix() {
  SurveyFix f;
  f.latitude = -34.9011;
  f.longitude = -56.1645;
  f.utc = {2024, 2, 3, 12, 57, 28};
  f.local = {2024, 2, 3, 9, 57, 28};
  return f;
}

// A photo wider than high: an orientation tag would show as a quarter turn.
TEST(GpsExif, LeavesWhatDecodersShowUnchanged) {
  cv::Mat photo(48, 80, CV_8UC3);
  cv::randu(photo, cv::Scalar::all(0), cv::Scalar::all(255));
  const std::string plain = encoded(photo);
  const std::string tagged = insert_after_start_of_image(plain, gps_exif_segment(some_fix()));
  EXPECT_EQ(tagged.substr(tagged.size() - (plain.size() - 2)), plain.substr(2));
  const cv::Mat a = decode(plain), b = decode(tagged);
  ASSERT_FALSE(b.empty());
  EXPECT_EQ(cv::norm(a, b, cv::NORM_INF), 0.0);
  const std::optional<cw::app::JpegHeader> header = cw::app::parse_jpeg_header(tagged);
  ASSERT_TRUE(header.has_value());
  EXPECT_EQ(header->orientation, 1);
  EXPECT_EQ(header->upright_width(), 80);
  EXPECT_THROW(insert_after_start_of_image("GIF89a", "x"), std::invalid_argument);
}

TEST(GpsExif, TheSegmentIsALittleEndianExifBlockWithItsOwnLength) {
  const std::string s = gps_exif_segment(some_fix());
  ASSERT_GT(s.size(), 20u);
  EXPECT_EQ(s.substr(0, 2), "\xFF\xE1");
  const std::size_t length =
      (static_cast<unsigned char>(s[2]) << 8) | static_cast<unsigned char>(s[3]);
  EXPECT_EQ(length, s.size() - 2);
  EXPECT_EQ(s.substr(4, 6), std::string("Exif\0\0", 6));
  EXPECT_EQ(s.substr(10, 4), std::string("II*\0", 4));
  // The references and the date are there as text.
  EXPECT_NE(s.find(std::string("S\0", 2)), std::string::npos);
  EXPECT_NE(s.find(std::string("W\0", 2)), std::string::npos);
  EXPECT_NE(s.find("2024:02:03"), std::string::npos);
  EXPECT_NE(s.find("2024:02:03 09:57:28"), std::string::npos);
}

}  // namespace
}  // namespace cw::tools

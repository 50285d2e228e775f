#include "tools/report/row_photos.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tools/report/exif_test_jpeg.h"
#include "tools/report/report_test_support.h"

namespace cw::tools {
namespace {

namespace fs = std::filesystem;
using exif_test::app1;
using exif_test::jpeg_with;
using exif_test::TiffBuilder;

std::string photo_at(std::uint32_t lat_degrees, std::uint32_t lon_degrees) {
  const TiffBuilder b(false);
  return jpeg_with(app1(
      b.tiff({b.ascii(0x0001, "N"), b.rationals(0x0002, {{lat_degrees, 1}, {0, 1}, {0, 1}}),
              b.ascii(0x0003, "E"), b.rationals(0x0004, {{lon_degrees, 1}, {0, 1}, {0, 1}})})));
}

class RowPhotos : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("cw_row_photos_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  void write(const std::string& name, const std::string& bytes) {
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
  }
  std::string folder() const { return dir_.string() + "/"; }
  fs::path dir_;
};

TEST_F(RowPhotos, OnePhotoPerNameGivesItsPositionAndHeight) {
  // Two photos whose names differ only in the extension's case, at different places.
  write("a.JPG", photo_at(35, 139));
  write("a.jpg", photo_at(36, 140));
  write("b.Jpg", photo_at(10, 20));
  write("c.JPG", jpeg_with(""));
  write(".hidden.JPG", photo_at(1, 1));  // not a photo for the run
  std::vector<ReportRow> rows = report_test::rows_of(
      "a => 横断歩道本数:  7本　摩耗率:  12.3%\n"
      "a => 横断歩道本数:  5本　摩耗率:  30.0%\n"
      "b => 横断歩道本数:  4本　摩耗率:  10.0%\n"
      "c => 横断歩道本数:ERROR本　摩耗率:ERROR \n"
      "d => 横断歩道本数:  4本　摩耗率:  10.0%\n"
      ".hidden => 横断歩道本数:  4本　摩耗率:  10.0%\n"
      "not a results line\n");
  std::vector<std::string> warnings;
  attach_photos(rows, PhotoIndex(folder()), [&](const std::string& w) { warnings.push_back(w); });

  EXPECT_FALSE(rows[0].position.has_value());
  EXPECT_FALSE(rows[1].position.has_value());
  EXPECT_NE(rows[0].position_problem.find("a.JPG"), std::string::npos);
  EXPECT_NE(rows[0].position_problem.find("a.jpg"), std::string::npos);
  ASSERT_TRUE(rows[2].position.has_value()) << rows[2].position_problem;
  EXPECT_DOUBLE_EQ(rows[2].position->latitude, 10.0);
  EXPECT_DOUBLE_EQ(rows[2].position->longitude, 20.0);
  EXPECT_EQ(rows[2].photo_height, 16);
  EXPECT_FALSE(rows[3].position.has_value());
  EXPECT_EQ(rows[3].position_problem, "no Exif block");
  EXPECT_EQ(rows[3].photo_height, 16);  // the height does not need a position
  EXPECT_FALSE(rows[4].position.has_value());
  EXPECT_FALSE(rows[5].position.has_value());
  EXPECT_EQ(rows[4].photo_height, 0);

  // One warning per line without a position, naming it; none for b or the unreadable line.
  ASSERT_EQ(warnings.size(), 5u);
  EXPECT_EQ(warnings[0].rfind("line 1 (a): several photos", 0), 0u) << warnings[0];
  EXPECT_EQ(warnings[1].rfind("line 2 (a): several photos", 0), 0u) << warnings[1];
  EXPECT_EQ(warnings[2].rfind("line 4 (c): c.JPG: no position: no Exif block", 0), 0u)
      << warnings[2];
  EXPECT_EQ(warnings[3].rfind("line 5 (d): no photo of this name", 0), 0u) << warnings[3];
  EXPECT_EQ(warnings[4].rfind("line 6 (.hidden): no photo of this name", 0), 0u) << warnings[4];
}

TEST_F(RowPhotos, AMissingPhotoFolderIsOneWarning) {
  std::vector<ReportRow> rows = report_test::rows_of(
      "a => 横断歩道本数:  7本　摩耗率:  12.3%\n"
      "b => 横断歩道本数:  7本　摩耗率:  12.3%\n");
  std::vector<std::string> warnings;
  attach_photos(rows, PhotoIndex((dir_ / "none/").string()),
                [&](const std::string& w) { warnings.push_back(w); });
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("no photo has a position"), std::string::npos);
  EXPECT_FALSE(rows[0].position.has_value());
  EXPECT_FALSE(rows[0].position_problem.empty());
}

}  // namespace
}  // namespace cw::tools

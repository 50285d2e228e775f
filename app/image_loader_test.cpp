#include "app/image_loader.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <opencv2/imgcodecs.hpp>

namespace cw::app {
namespace {

namespace fs = std::filesystem;

TEST(ImageLoader, FileNameFilter) {
  struct Case {
    const char* name;
    bool photo;
  };
  const Case cases[] = {{"x.JPG", true},   {"y.jpg", true},   {"z.Jpg", true},
                        {"a.b.JPG", true}, {"-d.JPG", true},  {"x.jpeg", false},
                        {"x.png", false},  {".x.JPG", false}, {".JPG", false},
                        {"JPG", false},    {"xJPG", false},   {"x.JPG.bak", false},
                        {"x.jpgx", false}, {"x JPG", false}};
  for (const Case& c : cases) EXPECT_EQ(is_photo_file_name(c.name), c.photo) << c.name;
}

TEST(ImageLoader, BaseNameDropsTheFinalExtensionOnly) {
  EXPECT_EQ(base_name("road_12.JPG"), "road_12");
  EXPECT_EQ(base_name("a.b.jpg"), "a.b");
  EXPECT_EQ(base_name("x.Jpg"), "x");
}

class LoaderFolder : public test_support::TempFolderTest {
 protected:
  LoaderFolder() : TempFolderTest("cw_loader_") {}
  std::string folder() const { return dir_.string() + "/"; }

  void write_jpeg(const std::string& name, const cv::Mat& image) {
    ASSERT_TRUE(cv::imwrite((dir_ / name).string(), image, {cv::IMWRITE_JPEG_QUALITY, 95}));
  }
};

TEST_F(LoaderFolder, ListsMatchingFilesInListingOrderWithoutSubfolders) {
  const cv::Mat img(4, 6, CV_8UC3, cv::Scalar(10, 20, 30));
  for (const char* n : {"x.JPG", "y.jpg", "z.Jpg", "x.jpeg", ".x.JPG", "x.png"}) write_jpeg(n, img);
  fs::create_directories(dir_ / "sub.JPG");
  fs::create_directories(dir_ / "nested");
  write_jpeg("nested/w.JPG", img);

  const std::vector<std::string> listed = list_photo_files(folder());
  std::vector<std::string> expected_in_listing_order;
  for (const auto& e : fs::directory_iterator(dir_)) {
    const std::string n = e.path().filename().string();
    if (n == "x.JPG" || n == "y.jpg" || n == "z.Jpg") expected_in_listing_order.push_back(n);
  }
  EXPECT_EQ(listed, expected_in_listing_order);
}

TEST_F(LoaderFolder, MissingFolderIsEmpty) {
  EXPECT_TRUE(image_read(folder() + "absent/").empty());
}

TEST_F(LoaderFolder, DecodesToThreeChannelsAndSkipsUndecodableFiles) {
  write_jpeg("colour.JPG", cv::Mat(5, 7, CV_8UC3, cv::Scalar(0, 0, 255)));
  write_jpeg("grey.JPG", cv::Mat(3, 2, CV_8UC1, cv::Scalar(128)));
  std::ofstream(dir_ / "text.JPG") << "not an image";
  std::ofstream(dir_ / "empty.JPG");

  const std::vector<NamedImage> images = image_read(folder());
  ASSERT_EQ(images.size(), 2u);
  for (const NamedImage& n : images) {
    EXPECT_EQ(n.image.type(), CV_8UC3) << n.name;
    if (n.name == "grey") {
      EXPECT_EQ(n.image.size(), cv::Size(2, 3));
    }
    if (n.name == "colour") {
      EXPECT_EQ(n.image.size(), cv::Size(7, 5));
    }
  }
}

}  // namespace
}  // namespace cw::app

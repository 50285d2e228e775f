#include "app/photo_check.h"

#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>
#include <string>
#include <vector>

#include "common/out_of_memory.h"
#include "tests/support/scenes.h"
#include "tests/support/test_files.h"

namespace cw::app {
namespace {

class PhotoCheck : public test_support::TempFolderTest {
 protected:
  std::string folder() const { return dir_.string() + "/"; }
};

TEST_F(PhotoCheck, KeepsThePhotosThatDecodeInListingOrderAndSaysWhichDoNot) {
  const cv::Mat photo = test_support::draw_scene(test_support::bars(4, 28, 28));
  cv::imwrite(folder() + "b.JPG", photo);
  cv::imwrite(folder() + "a.jpg", photo(cv::Rect(0, 0, 200, 100)));
  test_support::write_file(dir_ / "broken.JPG", "not a JPEG");
  MemoryBudget budget;
  ::testing::internal::CaptureStderr();
  const std::vector<PhotoFile> checked =
      check_photos(folder(), {"b.JPG", "broken.JPG", "a.jpg"}, budget, 2);
  const std::string err = ::testing::internal::GetCapturedStderr();
  ASSERT_EQ(checked.size(), 2u);
  EXPECT_EQ(checked[0].name, "b");
  EXPECT_EQ(checked[0].path, folder() + "b.JPG");
  EXPECT_EQ(checked[0].size, photo.size());
  EXPECT_EQ(checked[1].name, "a");
  EXPECT_EQ(checked[1].size, cv::Size(200, 100));
  EXPECT_NE(err.find("cannot decode " + folder() + "broken.JPG as an image; it is skipped"),
            std::string::npos)
      << err;
}

TEST_F(PhotoCheck, APhotoThatNoLongerDecodesChangedOrMemoryRanOut) {
  // The check decoded the file; decoded again it comes out empty. When the file is different
  // now, it was changed during the run; when it is unchanged, memory is exhausted.
  cv::imwrite(folder() + "a.JPG", test_support::draw_scene(test_support::BarScene{}));
  MemoryBudget budget;
  const std::vector<PhotoFile> checked = check_photos(folder(), {"a.JPG"}, budget, 1);
  ASSERT_EQ(checked.size(), 1u);
  EXPECT_FALSE(decode_checked_photo(checked[0]).empty());

  test_support::write_file(dir_ / "a.JPG", "no longer a photo");
  EXPECT_TRUE(decode_checked_photo(checked[0]).empty());

  PhotoFile unchanged = checked[0];
  unchanged.stamp = *file_stamp(unchanged.path);
  EXPECT_THROW(decode_checked_photo(unchanged), OutOfMemory);
}

}  // namespace
}  // namespace cw::app

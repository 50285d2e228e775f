#include "app/output_tree.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <opencv2/imgcodecs.hpp>
#include <string>
#include <vector>

#include "app/write_failures.h"
#include "common/file_writes.h"
#include "tests/support/test_files.h"

namespace cw::app {
namespace {

namespace fs = std::filesystem;

class OutputFolder : public test_support::TempFolderTest {
 protected:
  OutputFolder() : TempFolderTest("cw_out_") {}
  OutputTree tree() const { return OutputTree(dir_.string() + "/"); }
};

TEST_F(OutputFolder, StageFileNames) {
  const OutputTree t("../output/");
  EXPECT_EQ(t.results_file(), "../output/results.txt");
  EXPECT_EQ(t.stage_file(kStageDetectedAfter, "a b", ".jpg"),
            "../output/img_detected(after)/a b.jpg");
  EXPECT_EQ(t.stage_file(kStageJsonAfter, "P1", ".json"), "../output/json_detected(after)/P1.json");
}

TEST_F(OutputFolder, CreatesOneLevelOnlyAndReusesFolders) {
  EXPECT_TRUE(tree().prepare_stage_folder(kStageGray));
  EXPECT_TRUE(fs::is_directory(dir_ / "img_gray"));
  std::ofstream(dir_ / "img_gray" / "keep.txt") << "x";
  EXPECT_TRUE(tree().prepare_stage_folder(kStageGray));
  EXPECT_TRUE(fs::exists(dir_ / "img_gray" / "keep.txt"));

  const OutputTree missing_root((dir_ / "absent").string() + "/");
  EXPECT_FALSE(missing_root.prepare_stage_folder(kStageGray));
  EXPECT_FALSE(fs::exists(dir_ / "absent"));
}

TEST_F(OutputFolder, LeavesAPlainFileStandingWhereAFolderShouldBe) {
  std::ofstream(dir_ / "img_hsv") << "a file";
  EXPECT_FALSE(tree().prepare_stage_folder(kStageHsv));
  EXPECT_TRUE(fs::is_regular_file(dir_ / "img_hsv"));
  EXPECT_FALSE(write_stage_text(tree(), kStageHsv, "p", ".json", "[]"));
}

TEST_F(OutputFolder, CornerFileIsReplacedExactly) {
  ASSERT_TRUE(write_stage_text(tree(), kStageJsonAfter, "p", ".json", "long old content"));
  ASSERT_TRUE(write_stage_text(tree(), kStageJsonAfter, "p", ".json", "new"));
  std::ifstream in(dir_ / "json_detected(after)" / "p.json", std::ios::binary);
  const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(content, "new");
}

TEST_F(OutputFolder, StageFilesArePutInPlaceWholeThroughATemporaryName) {
  OutputTree t = tree();
  std::vector<std::string> steps;
  t.set_write_hook([&](const std::string& path, WriteStep step) {
    // At each step the file in place is either the whole old one or the whole new one.
    const bool in_place = fs::exists(path);
    std::size_t beside = 0;
    for (const fs::directory_entry& e : fs::directory_iterator(fs::path(path).parent_path())) {
      beside += temporary_of(e.path().filename().string()).has_value();
    }
    steps.push_back(std::string(step == WriteStep::kInPlace ? "in place" : "temporary") +
                    (in_place ? ", file there" : "") + ", " + std::to_string(beside) +
                    " temporary");
  });
  const cv::Mat image(24, 32, CV_8UC3, cv::Scalar(10, 200, 30));
  ASSERT_TRUE(write_stage_image(t, kStageGray, "p", image));
  ASSERT_TRUE(write_stage_text(t, kStageJsonAfter, "p", ".json", "[]"));
  ASSERT_TRUE(write_stage_text(t, kStageJsonAfter, "p", ".json", "[1]"));
  EXPECT_EQ(steps, (std::vector<std::string>{
                       "temporary, 1 temporary", "in place, file there, 0 temporary",
                       "temporary, 1 temporary", "in place, file there, 0 temporary",
                       "temporary, file there, 1 temporary", "in place, file there, 0 temporary"}));
  // The image is JPEG, as imwrite writes it to a file of its own name.
  const std::string jpeg = test_support::read_file(dir_ / "img_gray" / "p.jpg");
  std::vector<uchar> direct;
  cv::imencode(".jpg", image, direct);
  EXPECT_EQ(jpeg, std::string(direct.begin(), direct.end()));
  EXPECT_EQ(test_support::files_under(dir_),
            (std::vector<std::string>{"img_gray/p.jpg", "json_detected(after)/p.json"}));
}

TEST_F(OutputFolder, AFailedWriteLeavesNoTemporaryAndTheOldFileAsItWas) {
  ASSERT_TRUE(write_stage_text(tree(), kStageJsonAfter, "p", ".json", "kept"));
  // A folder where the file belongs: the temporary file is written, its rename fails.
  fs::create_directory(dir_ / "json_detected(after)" / "q.json");
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(write_stage_text(tree(), kStageJsonAfter, "q", ".json", "new"));
  fs::create_directory(dir_ / "img_hsv");
  fs::create_directory(dir_ / "img_hsv" / "q.jpg");
  EXPECT_FALSE(write_stage_image(tree(), kStageHsv, "q", cv::Mat(4, 4, CV_8UC3)));
  run_write_failures().summarize();
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("cannot write " + dir_.string() + "/img_hsv/q.jpg: Is a directory"),
            std::string::npos)
      << err;
  EXPECT_EQ(test_support::files_under(dir_),
            std::vector<std::string>{"json_detected(after)/p.json"});
  EXPECT_EQ(test_support::read_file(dir_ / "json_detected(after)" / "p.json"), "kept");
}

TEST_F(OutputFolder, RemovesTheTemporaryFilesOfItsPhotosAlone) {
  const std::vector<std::string> left = {"img_gray/.a.jpg.crosswalk-tmp-7-0.jpg",
                                         "img_width/.a.b.jpg.crosswalk-tmp-7-1.jpg",
                                         "json_detected(after)/.a.json.crosswalk-tmp-7-2",
                                         "img_PCA/.other.jpg.crosswalk-tmp-9-0.jpg",
                                         "img_gray/a.jpg",
                                         "img_gray/.a.jpg.tmp-7-0",
                                         "img_hsv/.a.jpg.crosswalk-tmp-x-0.jpg",
                                         "elsewhere/.a.jpg.crosswalk-tmp-7-0.jpg"};
  for (const std::string& f : left) {
    fs::create_directories((dir_ / f).parent_path());
    test_support::write_file(dir_ / f, "x");
  }
  EXPECT_EQ(remove_stage_temporaries(tree(), {"a", "a.b"}), 3u);
  EXPECT_EQ(
      test_support::files_under(dir_),
      (std::vector<std::string>{
          "elsewhere/.a.jpg.crosswalk-tmp-7-0.jpg", "img_PCA/.other.jpg.crosswalk-tmp-9-0.jpg",
          "img_gray/.a.jpg.tmp-7-0", "img_gray/a.jpg", "img_hsv/.a.jpg.crosswalk-tmp-x-0.jpg"}));
}

}  // namespace
}  // namespace cw::app

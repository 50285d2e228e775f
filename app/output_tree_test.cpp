#include "app/output_tree.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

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

}  // namespace
}  // namespace cw::app

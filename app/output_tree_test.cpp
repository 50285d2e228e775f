#include "app/output_tree.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/stage_files.h"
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

TEST_F(OutputFolder, ResultsFileIsEmptiedThenAppended) {
  std::ofstream(dir_ / "results.txt") << "old line\n";
  empty_results_file(tree());
  EXPECT_EQ(fs::file_size(dir_ / "results.txt"), 0u);
  append_results_line(tree(), "a\n");
  append_results_line(tree(), "b\n");
  std::ifstream in(dir_ / "results.txt");
  const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(content, "a\nb\n");
}

TEST_F(OutputFolder, UnwritableResultsFileAbortsTheRun) {
  const OutputTree missing_root((dir_ / "absent").string() + "/");
  try {
    empty_results_file(missing_root);
    FAIL() << "no error";
  } catch (const RunAborted& e) {
    EXPECT_NE(std::string(e.what()).find("does not exist"), std::string::npos) << e.what();
  }
  fs::create_directories(dir_ / "results.txt");
  EXPECT_THROW(empty_results_file(tree()), RunAborted);
  EXPECT_THROW(append_results_line(tree(), "x\n"), RunAborted);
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

#include "app/results_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/test_files.h"

namespace cw::app {
namespace {

namespace fs = std::filesystem;
using test_support::read_file;

using ResultsFileTest = test_support::TempFolderTest;

TEST_F(ResultsFileTest, IsEmptiedThenAppended) {
  const OutputTree tree(dir_.string() + "/");
  test_support::write_file(dir_ / "results.txt", "old line\n");
  empty_results_file(tree);
  ASSERT_TRUE(fs::is_regular_file(dir_ / "results.txt"));
  EXPECT_EQ(read_file(dir_ / "results.txt"), "");
  append_results_line(tree, "a\n");
  append_results_line(tree, "b\n");
  EXPECT_EQ(read_file(dir_ / "results.txt"), "a\nb\n");
}

TEST_F(ResultsFileTest, OneThatCannotBeWrittenAbortsTheRun) {
  const OutputTree missing_root((dir_ / "absent").string() + "/");
  try {
    empty_results_file(missing_root);
    FAIL() << "no error";
  } catch (const RunAborted& e) {
    EXPECT_NE(std::string(e.what()).find("does not exist"), std::string::npos) << e.what();
  }
  const OutputTree tree(dir_.string() + "/");
  fs::create_directories(dir_ / "results.txt");
  EXPECT_THROW(empty_results_file(tree), RunAborted);
  EXPECT_THROW(append_results_line(tree, "x\n"), RunAborted);
}

}  // namespace
}  // namespace cw::app

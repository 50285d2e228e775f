#include "app/results_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/test_files.h"

namespace cw::app {
namespace {

namespace fs = std::filesystem;

class ResultsFileTest : public test_support::TempFolderTest {
 protected:
  ResultsFileTest() : TempFolderTest("cw_out_") {}
  OutputTree tree() const { return OutputTree(dir_.string() + "/"); }
};

TEST_F(ResultsFileTest, IsEmptiedThenAppended) {
  std::ofstream(dir_ / "results.txt") << "old line\n";
  empty_results_file(tree());
  EXPECT_EQ(fs::file_size(dir_ / "results.txt"), 0u);
  append_results_line(tree(), "a\n");
  append_results_line(tree(), "b\n");
  std::ifstream in(dir_ / "results.txt");
  const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(content, "a\nb\n");
}

TEST_F(ResultsFileTest, OneThatCannotBeWrittenAbortsTheRun) {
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

}  // namespace
}  // namespace cw::app

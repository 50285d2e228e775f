#include "common/durable_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/test_files.h"

namespace cw {
namespace {

namespace fs = std::filesystem;
using test_support::files_under;
using test_support::read_file;
using test_support::write_file;

class DurableFile : public test_support::TempFolderTest {};

TEST_F(DurableFile, WritesTheWholeContentAndReplacesAnOlderFile) {
  const std::string path = (dir_ / "report.csv").string();
  const std::string bytes("first\0second\r\n\xff", 15);
  write_file_durably(path, bytes);
  EXPECT_EQ(read_file(path), bytes);
  write_file_durably(path, "");
  EXPECT_EQ(read_file(path), "");
  write_file_durably(path, "third\n");
  EXPECT_EQ(read_file(path), "third\n");
  EXPECT_EQ(files_under(dir_), std::vector<std::string>{"report.csv"}) << "a temporary file stayed";
}

TEST_F(DurableFile, AFailureLeavesEverythingAsItWasAndSaysWhy) {
  fs::create_directory(dir_ / "a_folder");
  write_file(dir_ / "a_file", "kept");
  struct Case {
    const char* what;
    std::string path;
    const char* reason;
  };
  const Case cases[] = {
      {"a missing folder", (dir_ / "missing" / "x.txt").string(), "No such file or directory"},
      {"a plain file as its folder", (dir_ / "a_file" / "x.txt").string(), "Not a directory"},
      // The temporary file is written, and the rename onto the folder fails.
      {"a folder standing at the path", (dir_ / "a_folder").string(), "Is a directory"},
  };
  for (const Case& c : cases) {
    try {
      write_file_durably(c.path, "new");
      ADD_FAILURE() << c.what << ": no error";
    } catch (const FileError& e) {
      EXPECT_EQ(std::string(e.what()), "cannot write " + c.path + ": " + c.reason) << c.what;
    }
  }
  EXPECT_EQ(files_under(dir_), std::vector<std::string>{"a_file"}) << "a temporary file stayed";
  EXPECT_EQ(read_file(dir_ / "a_file"), "kept");
  EXPECT_TRUE(fs::is_directory(dir_ / "a_folder"));
}

TEST_F(DurableFile, RenamesAFinishedFileIntoPlace) {
  const std::string part = (dir_ / "shard.partial").string();
  const std::string done = (dir_ / "shard.part").string();
  write_file(part, "line 1\nline 2\n");
  write_file(done, "an earlier run's part\n");
  rename_durably(part, done);
  EXPECT_EQ(read_file(done), "line 1\nline 2\n");
  EXPECT_EQ(files_under(dir_), std::vector<std::string>{"shard.part"});

  try {
    rename_durably(part, done);
    ADD_FAILURE() << "a missing file was renamed";
  } catch (const FileError& e) {
    EXPECT_EQ(std::string(e.what()), "cannot write " + done + ": No such file or directory");
  }
  EXPECT_EQ(read_file(done), "line 1\nline 2\n") << "the file in place was touched";
}

}  // namespace
}  // namespace cw

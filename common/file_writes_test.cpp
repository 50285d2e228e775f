#include "common/file_writes.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/test_files.h"

namespace cw {
namespace {

namespace fs = std::filesystem;
using test_support::files_under;
using test_support::read_file;

class FileWrites : public test_support::TempFolderTest {};

TEST_F(FileWrites, ADurableWriteHoldsTheWholeContentAndReplacesAnOlderFile) {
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

TEST_F(FileWrites, AFailedDurableWriteLeavesEverythingAsItWasAndSaysWhy) {
  fs::create_directory(dir_ / "a_folder");
  test_support::write_file(dir_ / "a_file", "kept");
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
      EXPECT_EQ(e.path(), c.path) << c.what;
      EXPECT_EQ(e.reason(), c.reason) << c.what;
    }
  }
  EXPECT_EQ(files_under(dir_), std::vector<std::string>{"a_file"}) << "a temporary file stayed";
  EXPECT_EQ(read_file(dir_ / "a_file"), "kept");
  EXPECT_TRUE(fs::is_directory(dir_ / "a_folder"));
}

TEST_F(FileWrites, ADurableRenamePutsAFinishedFileInPlace) {
  const std::string part = (dir_ / "shard.partial").string();
  const std::string done = (dir_ / "shard.part").string();
  test_support::write_file(part, "line 1\nline 2\n");
  test_support::write_file(done, "an earlier run's part\n");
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

TEST_F(FileWrites, APlainRenameReplacesTheFileOrSaysWhyNot) {
  const std::string from = (dir_ / "a.jpg.tmp").string();
  const std::string to = (dir_ / "a.jpg").string();
  test_support::write_file(from, "new");
  test_support::write_file(to, "old");
  EXPECT_EQ(rename_file(from, to), 0);
  EXPECT_EQ(read_file(to), "new");
  EXPECT_EQ(files_under(dir_), std::vector<std::string>{"a.jpg"});
  EXPECT_EQ(rename_file(from, to), ENOENT) << "a missing file was renamed";
  EXPECT_EQ(read_file(to), "new") << "the file in place was touched";
}

TEST_F(FileWrites, PlainWritesReplaceOrAppendAndSayWhyTheyCannot) {
  const std::string path = (dir_ / "results.txt").string();
  write_file(path, "stale\n");
  write_file(path, "");
  EXPECT_EQ(read_file(path), "");
  append_file(path, "a\n", IfMissing::kFail);
  append_file(path, "b\n", IfMissing::kFail);
  EXPECT_EQ(read_file(path), "a\nb\n");

  const std::string fresh = (dir_ / "fresh.txt").string();
  try {
    append_file(fresh, "x\n", IfMissing::kFail);
    ADD_FAILURE() << "appended to a missing file";
  } catch (const FileError& e) {
    EXPECT_EQ(std::string(e.what()), "cannot append to " + fresh + ": No such file or directory");
  }
  EXPECT_FALSE(fs::exists(fresh)) << "a file to append to came into being";
  append_file(fresh, "x\n", IfMissing::kCreate);
  EXPECT_EQ(read_file(fresh), "x\n");

  const std::string nowhere = (dir_ / "missing" / "x.json").string();
  EXPECT_THROW(write_file(nowhere, "{}"), FileError);
  EXPECT_THROW(append_file(nowhere, "{}", IfMissing::kCreate), FileError);
}

TEST(TemporaryNames, AreRecognisedAsTheTemporaryOfTheirFileAndNothingElseIs) {
  const std::string temporary = temporary_path("out/img_gray/a.b.jpg", true);
  ASSERT_EQ(temporary.rfind("out/img_gray/.a.b.jpg.crosswalk-tmp-", 0), 0u) << temporary;
  EXPECT_EQ(temporary.substr(temporary.size() - 4), ".jpg") << "the encoder goes by the extension";
  EXPECT_NE(temporary_path("out/img_gray/a.b.jpg", true), temporary) << "unique to each call";
  const std::string plain = temporary_path("results.txt");
  EXPECT_EQ(temporary_of(temporary.substr(temporary.rfind('/') + 1)), "a.b.jpg");
  EXPECT_EQ(temporary_of(plain), "results.txt");

  const std::pair<const char*, std::optional<std::string>> names[] = {
      {".a.jpg.crosswalk-tmp-12-0", "a.jpg"},
      {".a.jpg.crosswalk-tmp-12-345.jpg", "a.jpg"},
      {"..crosswalk-run.json.crosswalk-tmp-1-2", ".crosswalk-run.json"},
      {".a.json.crosswalk-tmp-12-0.json", "a.json"},
      {"a.jpg", std::nullopt},
      {"a.jpg.crosswalk-tmp-12-0", std::nullopt},           // not hidden
      {".a.jpg.crosswalk-tmp-12-0.png", std::nullopt},      // another extension after it
      {".a.jpg.crosswalk-tmp-12", std::nullopt},            // no count
      {".a.jpg.crosswalk-tmp-x-0", std::nullopt},           // no process id
      {".a.jpg.tmp-12-0", std::nullopt},                    // someone else's temporary
      {"..crosswalk-tmp-12-0", std::nullopt},               // no file name
      {".IMG_1.JPG.crosswalk-tmp-12-0.jpg", std::nullopt},  // the extension in another case
  };
  for (const auto& [name, file] : names) EXPECT_EQ(temporary_of(name), file) << name;
}

TEST_F(FileWrites, AReplacingWriteLeavesTheOldFileOrTheNewOneAndNoTemporary) {
  const std::string path = (dir_ / "corners.json").string();
  write_file_replacing(path, "old content, longer");
  write_file_replacing(path, "new");
  EXPECT_EQ(read_file(path), "new");
  fs::create_directory(dir_ / "a_folder");
  EXPECT_THROW(write_file_replacing((dir_ / "a_folder").string(), "x"), FileError);
  EXPECT_EQ(files_under(dir_), std::vector<std::string>{"corners.json"}) << "a temporary stayed";
}

TEST_F(FileWrites, FilesAreReadBackWhole) {
  const std::string path = (dir_ / "results.txt").string();
  EXPECT_EQ(cw::read_file(path), std::nullopt);
  const std::string bytes("a\nb\0c\n", 6);
  write_file(path, bytes);
  EXPECT_EQ(cw::read_file(path), bytes);
  try {
    cw::read_file(dir_.string());
    ADD_FAILURE() << "a folder was read";
  } catch (const FileError& e) {
    EXPECT_EQ(std::string(e.what()), "cannot read " + dir_.string() + ": Is a directory");
  }
}

TEST_F(FileWrites, KeepingTheFirstLinesCutsEverythingAfterThem) {
  const std::string long_line = std::string(70000, 'a') + "\n";  // beyond one read of the file
  struct Case {
    const char* what;
    std::string content;
    std::size_t lines;
    std::string kept;
    std::size_t complete;
  };
  const Case cases[] = {
      {"none kept", "a\nb\n", 0, "", 0},
      {"some kept", "a\nb\nc\n", 2, "a\nb\n", 2},
      {"all kept", "a\nb\n", 2, "a\nb\n", 2},
      {"a final part dropped", "a\nb\nhalf a li", 2, "a\nb\n", 2},
      {"fewer lines than asked", "a\nb\nhalf", 5, "a\nb\n", 2},
      {"an empty file", "", 3, "", 0},
      {"a line longer than a read", long_line + "b\nc\n", 2, long_line + "b\n", 2},
  };
  const std::string path = (dir_ / "details.jsonl").string();
  for (const Case& c : cases) {
    test_support::write_file(path, c.content);
    EXPECT_EQ(keep_first_lines(path, c.lines), c.complete) << c.what;
    EXPECT_EQ(read_file(path), c.kept) << c.what;
  }
  const std::string missing = (dir_ / "missing.jsonl").string();
  try {
    keep_first_lines(missing, 1);
    ADD_FAILURE() << "cut a missing file";
  } catch (const FileError& e) {
    EXPECT_EQ(std::string(e.what()), "cannot cut " + missing + ": No such file or directory");
  }
  EXPECT_FALSE(fs::exists(missing));
}

}  // namespace
}  // namespace cw

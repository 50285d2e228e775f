#include "app/paired_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/write_failures.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/test_files.h"

namespace cw::app {
namespace {

namespace fs = std::filesystem;
using test_support::FileSizeLimit;
using test_support::read_file;
using test_support::write_file;

class PairedFilesTest : public test_support::TempFolderTest {
 protected:
  std::string results() const { return (dir_ / "results.txt").string(); }
  std::string details() const { return (dir_ / "details.jsonl").string(); }
};

TEST_F(PairedFilesTest, AreEmptiedTogetherAndGrowLineForLine) {
  write_file(results(), "old\n");
  write_file(details(), "{\"old\":1}\n");
  PairedFiles files(results(), details());
  files.empty();
  EXPECT_EQ(read_file(results()), "");
  EXPECT_EQ(read_file(details()), "");
  files.append("{\"a\":1}\n", "a\n", IfMissing::kFail);
  files.append("{\"b\":2}\n", "b\n", IfMissing::kFail);
  EXPECT_EQ(read_file(results()), "a\nb\n");
  EXPECT_EQ(read_file(details()), "{\"a\":1}\n{\"b\":2}\n");
}

TEST_F(PairedFilesTest, AResultsFileThatCannotBeWrittenIsAFailure) {
  fs::create_directory(results());
  PairedFiles files(results(), details());
  EXPECT_THROW(files.empty(), FileError);
  EXPECT_FALSE(fs::exists(details())) << "the details file came before the results file";
  EXPECT_THROW(files.append("{}\n", "a\n", IfMissing::kCreate), FileError);
}

TEST_F(PairedFilesTest, ADetailsFileThatCannotBeWrittenLeavesTheResultsGoingOn) {
  WriteFailures& failures = run_write_failures();
  const std::size_t before = failures.count();
  {
    // A folder where the details file belongs: it gets no line, the results file all of them.
    const std::string blocked = (dir_ / "blocked.jsonl").string();
    fs::create_directory(blocked);
    PairedFiles files(results(), blocked);
    files.empty();
    files.append("{\"a\":1}\n", "a\n", IfMissing::kFail);
    EXPECT_EQ(read_file(results()), "a\n");
    EXPECT_TRUE(fs::is_directory(blocked));
    EXPECT_EQ(failures.count(), before + 1);
  }
  {
    // The details file fills up part way through its second line: it keeps its first line
    // whole and takes no further line, while every results line is written.
    PairedFiles files(results(), details());
    files.empty();
    const std::string line(100, 'd');
    {
      const FileSizeLimit limit(150);
      files.append(line + "\n", "a\n", IfMissing::kFail);
      files.append(line + "\n", "b\n", IfMissing::kFail);
    }
    files.append(line + "\n", "c\n", IfMissing::kFail);
    EXPECT_EQ(read_file(results()), "a\nb\nc\n");
    EXPECT_EQ(read_file(details()), line + "\n");
    EXPECT_EQ(failures.count(), before + 2);
  }
  {
    // Removed under the run, the details file does not come back with only the later lines.
    PairedFiles files(results(), details());
    files.empty();
    files.append("{a}\n", "a\n", IfMissing::kCreate);
    fs::remove(details());
    files.append("{b}\n", "b\n", IfMissing::kCreate);
    files.append("{c}\n", "c\n", IfMissing::kCreate);
    EXPECT_EQ(read_file(results()), "a\nb\nc\n");
    EXPECT_FALSE(fs::exists(details()));
    EXPECT_EQ(failures.count(), before + 3);
  }
  failures.summarize();
}

TEST_F(PairedFilesTest, KeepingTheFirstLinesCutsBothToThem) {
  PairedFiles files(results(), details());
  files.empty();
  for (const char* l : {"a", "b", "c"}) {
    files.append(std::string("{") + l + "}\n", std::string(l) + "\n", IfMissing::kFail);
  }
  // A run stopped after a details line and before its results line left one details line over.
  write_file(details(), read_file(details()) + "{d}\n");
  const PairedLines kept = files.keep_first(2);
  EXPECT_EQ(kept.results, 2u);
  EXPECT_EQ(kept.details, 2u);
  EXPECT_EQ(read_file(results()), "a\nb\n");
  EXPECT_EQ(read_file(details()), "{a}\n{b}\n");
  files.append("{e}\n", "e\n", IfMissing::kFail);
  EXPECT_EQ(read_file(details()), "{a}\n{b}\n{e}\n");

  // A details file shorter than the lines kept takes no further line: it would pair wrongly.
  write_file(details(), "{a}\n{b");
  const PairedLines short_kept = files.keep_first(3);
  EXPECT_EQ(short_kept.results, 3u);
  EXPECT_EQ(short_kept.details, 1u);
  files.append("{f}\n", "f\n", IfMissing::kFail);
  EXPECT_EQ(read_file(results()), "a\nb\ne\nf\n");
  EXPECT_EQ(read_file(details()), "{a}\n");
  run_write_failures().summarize();
}

TEST_F(PairedFilesTest, ArePutInPlaceTogether) {
  const PairedFiles partial((dir_ / "r.partial").string(), (dir_ / "d.partial").string());
  const PairedFiles complete((dir_ / "r.part").string(), (dir_ / "d.part").string());
  write_file(partial.results_path(), "a\n");
  write_file(partial.details_path(), "{a}\n");
  partial.rename_durably(complete);
  EXPECT_EQ(read_file(complete.results_path()), "a\n");
  EXPECT_EQ(read_file(complete.details_path()), "{a}\n");
  EXPECT_FALSE(fs::exists(partial.results_path()));
  EXPECT_FALSE(fs::exists(partial.details_path()));

  // Without its details file the results file is still put in place, and the loss counted.
  const std::size_t before = run_write_failures().count();
  write_file(partial.results_path(), "b\n");
  partial.rename_durably(complete);
  EXPECT_EQ(read_file(complete.results_path()), "b\n");
  EXPECT_FALSE(fs::exists(complete.details_path())) << "the earlier details stayed";
  EXPECT_EQ(run_write_failures().count(), before + 1);
  run_write_failures().summarize();
}

}  // namespace
}  // namespace cw::app

#include "app/run_record.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/write_failures.h"
#include "common/file_writes.h"
#include "tests/support/test_files.h"

namespace cw::app {
namespace {

namespace fs = std::filesystem;
using test_support::files_under;
using test_support::read_file;

RunRecord some_record() {
  RunRecord r;
  r.identity.version = "1.2.3";
  r.identity.settings = "{\n    \"gamma\": 1.5\n}\n";
  r.identity.templates = {ListedFile{"T.JPG", FileStamp{10, 20}},
                          ListedFile{"unreadable.JPG", std::nullopt}};
  r.photos = {RecordedPhoto{ListedFile{"a.JPG", FileStamp{30, 40}}, true},
              RecordedPhoto{ListedFile{"caf\xe9.JPG", FileStamp{50, -60}}, true},  // not UTF-8
              RecordedPhoto{ListedFile{"broken.JPG", FileStamp{0, 70}}, false}};
  r.boot = "3f2a";
  r.recorded = 1;
  r.durable = 1;
  return r;
}

void expect_same(const RunRecord& a, const RunRecord& b) {
  EXPECT_EQ(a.identity.version, b.identity.version);
  EXPECT_EQ(a.identity.settings, b.identity.settings);
  EXPECT_EQ(a.identity.templates, b.identity.templates);
  ASSERT_EQ(a.photos.size(), b.photos.size());
  for (std::size_t i = 0; i < a.photos.size(); ++i) {
    EXPECT_EQ(a.photos[i].listed, b.photos[i].listed) << i;
    EXPECT_EQ(a.photos[i].checked, b.photos[i].checked) << i;
  }
  EXPECT_EQ(a.boot, b.boot);
  EXPECT_EQ(a.recorded, b.recorded);
  EXPECT_EQ(a.durable, b.durable);
  EXPECT_EQ(a.finished, b.finished);
}

TEST(RunRecord, TheHeaderReadsBackAsTheRecordItWasWrittenFrom) {
  const RunRecord r = some_record();
  const std::string header = run_record_header(r);
  ASSERT_EQ(header.back(), '\n');
  EXPECT_EQ(header.find('\n'), header.size() - 1) << "one line";
  EXPECT_EQ(header.rfind("{\"run_record\":1,\"version\":\"1.2.3\",", 0), 0u) << header;
  expect_same(parse_run_record(header, "r.json"), r);
}

TEST(RunRecord, EntriesAddTheLargestCountsAndATornLastEntryIsLeftOut) {
  RunRecord r = some_record();
  r.recorded = 0;
  r.durable = 0;
  const std::string header = run_record_header(r);
  const std::string text =
      header + "{\"recorded\":2}\n{\"recorded\":3}\n{\"durable\":2}\n" + "{\"recorded\":1}\n";
  RunRecord expected = r;
  expected.recorded = 3;
  expected.durable = 2;
  expect_same(parse_run_record(text + "{\"recorded\":9", "r.json"), expected);
  expected.finished = true;
  expect_same(parse_run_record(text + "{\"finished\":true}\n", "r.json"), expected);
}

TEST(RunRecord, ARecordThatCannotBeReadSaysWhereAndWhy) {
  const std::string header = run_record_header(some_record());
  const std::pair<const char*, std::string> cases[] = {
      {"an empty file", ""},
      {"a header cut off", header.substr(0, header.size() / 2)},
      {"not JSON", "results\n"},
      {"an entry where the header belongs", "{\"recorded\":1}\n"},
      {"a header of another kind", "{\"run_record\":2}\n"},
      {"a header without its photos", "{\"run_record\":1,\"version\":\"1\",\"settings\":\"\"}\n"},
      {"an entry that is not one", header + "{\"recorded\":-1}\n"},
      {"an entry of two counts", header + "{\"recorded\":1,\"durable\":1}\n"},
      {"an unknown entry", header + "[1]\n"},
  };
  for (const auto& [what, text] : cases) {
    SCOPED_TRACE(what);
    try {
      parse_run_record(text, "../output/.crosswalk-run.json");
      ADD_FAILURE() << "read";
    } catch (const RunRecordError& e) {
      EXPECT_EQ(std::string(e.what()).rfind("../output/.crosswalk-run.json: ", 0), 0u) << e.what();
    }
  }
}

class Journal : public test_support::TempFolderTest {
 protected:
  std::string path() const { return (dir_ / ".crosswalk-run.json").string(); }
  RunRecord read() const { return *read_run_record(path()); }
};

TEST_F(Journal, TellsHowFarTheRunGotAndThatItFinished) {
  RunRecord header = some_record();
  header.recorded = 0;
  header.durable = 0;
  RunJournal journal(path(), header, {dir_.string()});
  EXPECT_FALSE(read_run_record(path()).has_value());
  journal.start();
  expect_same(read(), header);

  journal.recorded(2);
  journal.recorded(1);  // a worker that told its count late
  EXPECT_EQ(read().recorded, 2u);
  EXPECT_EQ(read().durable, 0u) << "flushed before a checkpoint was due";
  journal.recorded(3);
  journal.flush_all();
  EXPECT_EQ(read().durable, 3u);
  EXPECT_FALSE(read().finished);
  journal.finish();
  EXPECT_TRUE(read().finished);
  EXPECT_EQ(files_under(dir_), std::vector<std::string>{".crosswalk-run.json"});

  // A new start replaces the record whole.
  RunJournal again(path(), header, {dir_.string()});
  again.start();
  expect_same(read(), header);
}

TEST_F(Journal, CheckpointsFlushWhatIsRecordedWhileTheRunGoesOn) {
  RunRecord header = some_record();
  header.recorded = 0;
  header.durable = 0;
  {
    RunJournal journal(path(), header, {dir_.string()}, std::chrono::seconds(0));
    journal.start();
    journal.recorded(1);  // due at once: flushed on a thread of its own
  }                       // which the journal waits for when it goes
  EXPECT_EQ(read().durable, 1u);
  EXPECT_FALSE(read().finished);
}

TEST_F(Journal, OnceAFileCouldNotBeWrittenNoLaterPhotoCounts) {
  RunJournal journal(path(), some_record(), {dir_.string()});
  journal.start();
  journal.recorded(2);
  ::testing::internal::CaptureStderr();
  run_write_failures().failed("../output/img_gray/c.jpg", "No space left on device");
  journal.recorded(3);
  journal.flush_all();
  run_write_failures().summarize();
  ::testing::internal::GetCapturedStderr();
  const RunRecord r = read();
  EXPECT_EQ(r.recorded, 2u);
  EXPECT_EQ(r.durable, 2u);
}

TEST_F(Journal, AStartThatCannotWriteTheRecordThrows) {
  RunJournal journal((dir_ / "missing" / "r.json").string(), some_record(), {});
  EXPECT_THROW(journal.start(), FileError);
}

TEST_F(Journal, TemporaryFilesOfTheRecordAreRemovedAndNothingElse) {
  const std::vector<std::string> kept = {".crosswalk-run.json", "results.txt",
                                         ".results.txt.crosswalk-tmp-12-0",
                                         ".crosswalk-run.json.tmp-3-4"};
  for (const std::string& f : kept) test_support::write_file(dir_ / f, "x");
  test_support::write_file(dir_ / "..crosswalk-run.json.crosswalk-tmp-12-0", "{\"run");
  test_support::write_file(dir_ / "..crosswalk-run.json.crosswalk-tmp-7-31", "");
  remove_record_temporaries(path());
  std::vector<std::string> expected = kept;
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(files_under(dir_), expected);
}

}  // namespace
}  // namespace cw::app

#pragma once
// The run record: what a run is (the program, its settings, its templates, its photos) and how
// far it got, kept in a file beside its lines ("../output/.crosswalk-run.json" for the program,
// one per shard under "../survey/parts/" for a survey), so that a stopped run can go on where it
// stopped. It is none of the outputs: the program's own bookkeeping.
//
// The file is a sequence of JSON texts, one a line: first the header, written whole and flushed
// to disk before the run's first line; then entries appended as the run goes on:
//
//   {"run_record":1,"version":"1.3.0","settings":"...","templates":[...],"photos":[...],
//    "boot":"...","recorded":0,"durable":0}
//   {"recorded":3}        the first 3 photos have their lines and all their files
//   {"durable":2}         ... and those of the first 2 are flushed to disk
//   {"finished":true}     every photo has its line and its files, and the lines are complete

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/parallel.h"
#include "common/photo_file.h"

namespace cw::app {

// A file of a listing and its stamp when the run began; no stamp when it could not be read.
struct ListedFile {
  std::string file;
  std::optional<FileStamp> stamp;
  bool operator==(const ListedFile& o) const { return file == o.file && stamp == o.stamp; }
  bool operator!=(const ListedFile& o) const { return !(*this == o); }
};

// What a resume must find unchanged: the program, the settings and the templates.
struct RunIdentity {
  std::string version;
  std::string settings;               // the settings file's bytes
  std::vector<ListedFile> templates;  // the template folder's files, in listing order
};

// A file of the run's photo listing, and whether the check took it: only those get lines.
struct RecordedPhoto {
  ListedFile listed;
  bool checked = false;
};

struct RunRecord {
  RunIdentity identity;
  std::vector<RecordedPhoto> photos;  // the whole listing of the run, in listing order
  std::string boot;                   // the machine's boot id when the run began; may be empty
  // Of the photos that get lines, the first `recorded` have their lines and all their files, and
  // those of the first `durable` are flushed to disk as well.
  std::size_t recorded = 0;
  std::size_t durable = 0;
  bool finished = false;
};

// A run record that cannot be read. what() names the file and says why.
class RunRecordError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The header line, ending in "\n".
std::string run_record_header(const RunRecord& record);

// The record in `text` (the whole file), its entries applied: the largest counts, and finished
// once an entry says so. A last line without its line end, an entry being appended when the run
// stopped, is left out. Throws RunRecordError naming `source`.
RunRecord parse_run_record(const std::string& text, const std::string& source);

// The record in the file at `path`; nullopt when there is no such file. Throws RunRecordError.
std::optional<RunRecord> read_run_record(const std::string& path);

// Removes the temporary files that writing the record at `path` left beside it (a run killed
// while it wrote the header).
void remove_record_temporaries(const std::string& path);

// The boot id of the running system, which tells a restart of the machine apart from a stop of
// the program: after a restart, what was not flushed to disk may be lost. Empty when unknown.
std::string boot_id();

// The record of a run in progress, kept in its file. Safe from several threads.
class RunJournal {
 public:
  // How often, at most, a checkpoint flushes what the run has written to disk.
  static constexpr std::chrono::seconds kCheckpointInterval{15};

  // `record` is the header. A checkpoint flushes the file systems of the paths `flushed` (the
  // output folder and the file the lines go to), at most every `interval`.
  RunJournal(std::string path, RunRecord record, std::vector<std::string> flushed,
             std::chrono::seconds interval = kCheckpointInterval);
  RunJournal(const RunJournal&) = delete;
  RunJournal& operator=(const RunJournal&) = delete;

  const std::string& path() const { return path_; }

  // Writes the header in place of the file, whole, and flushes it to disk. Throws FileError.
  void start();
  // Of the photos that get lines, the first `photos` (counted from the first photo of the
  // listing) have their lines and all their files. At most every kCheckpointInterval, the file
  // systems are flushed and a durable entry appended. An entry that cannot be written is left
  // out: a later resume then redoes more, no more. Once an output file of the run could not be
  // written (app/write_failures.h), no more photos count: a later resume writes theirs again.
  // A checkpoint runs on a thread of its own, so that the caller does not wait for the disk.
  void recorded(std::size_t photos);
  // Once every photo has its lines and files: flushes everything and appends the durable entry.
  void flush_all();
  // Once the lines are complete: appends the finished entry, flushed to disk. Throws FileError.
  void finish();

 private:
  void append(const std::string& entry, bool flush);
  // Flushes the file systems and appends a durable entry for `photos`; false when it cannot.
  bool checkpoint(std::size_t photos);

  const std::string path_;
  RunRecord record_;
  const std::vector<std::string> flushed_;
  const std::chrono::seconds interval_;
  std::mutex mutex_;
  std::size_t recorded_ = 0;
  std::size_t durable_ = 0;
  bool checkpointing_ = false;
  std::size_t failures_at_start_ = 0;
  std::chrono::steady_clock::time_point last_checkpoint_;
  BackgroundTask background_;  // the checkpoint in progress, if any
};

}  // namespace cw::app

#pragma once
// The survey's own files under "../survey/", beside the output tree so that "../output/" holds
// exactly what the program writes:
//
//   plan.json                          the current survey's plan
//   collected                          the id of the last survey whose results were collected
//   parts/shard-0003.<id>.partial      shard 3's results lines while its task runs
//   parts/shard-0003.<id>.part         the same file once the task finished every photo
//   parts/shard-0003.<id>.run.json     the run record of shard 3's task (app/run_record.h)
//   parts/shard-0003.<id>.details.partial, .details.part
//                                      its details lines beside them (app/paired_files.h)
//   logs/shard-0003.<id>.log           shard 3's console output (every run of it)
//   logs/collect.<id>.log              the collect jobs' console output

#include <cstddef>
#include <optional>
#include <string>

#include "app/paired_files.h"
#include "locate/runner.h"
#include "tools/survey/plan.h"

namespace cw::survey {

inline constexpr const char* kSurveyFolderPath = "../survey/";

// Paths of the survey folder; `root` ends in "/".
class SurveyFolder {
 public:
  explicit SurveyFolder(std::string root = kSurveyFolderPath) : root_(std::move(root)) {}

  const std::string& root() const { return root_; }
  std::string plan_file() const { return root_ + "plan.json"; }
  std::string collected_file() const { return root_ + "collected"; }
  std::string parts_folder() const { return root_ + "parts/"; }
  std::string logs_folder() const { return root_ + "logs/"; }
  std::string partial_file(const std::string& id, std::size_t shard) const;
  std::string part_file(const std::string& id, std::size_t shard) const;
  std::string run_record_file(const std::string& id, std::size_t shard) const;
  std::string details_partial_file(const std::string& id, std::size_t shard) const;
  std::string details_part_file(const std::string& id, std::size_t shard) const;
  // The log of a shard as sbatch's --output pattern ("%4a" stands for the shard number) and as
  // the file it becomes.
  std::string shard_log_pattern(const std::string& id) const;
  std::string shard_log(const std::string& id, std::size_t shard) const;
  std::string collect_log(const std::string& id) const;

  // Creates the folder and its parts/ and logs/ (one level each). Throws std::runtime_error.
  void create() const;

  // The plan; nullopt when there is no plan file. Throws PlanError.
  std::optional<Plan> read_plan() const;
  // Replaces the plan file as a whole (see cw::write_file_durably); throws cw::FileError.
  void write_plan(const Plan& plan) const;
  void remove_plan() const;

  // Whether the results of survey `id` were collected, and marking them so.
  bool collected(const std::string& id) const;
  void mark_collected(const std::string& id) const;

  // Removes every part file of every survey. A survey's parts die with it: a new survey (or
  // --force) clears them all.
  void clear_parts() const;
  // Removes shard's unfinished part of survey `id`, before the shard runs again.
  void clear_partial(const std::string& id, std::size_t shard) const;

 private:
  std::string root_;
};

// The lines of one shard's task: each photo's details line and results line are appended to the
// unfinished part files and the files closed again, as the results file and its details file
// are, so finished photos keep their lines whatever happens to the task. end() makes the parts
// complete; a task that never gets there (cancelled, killed, out of time, failed, requeued)
// leaves only the unfinished files, which collect ignores and a resume of the shard goes on
// from.
class PartSink : public locate::LineSink {
 public:
  PartSink(const SurveyFolder& folder, std::string id, std::size_t shard);

  // Removes the complete parts of an earlier run of the shard, and creates or empties the
  // unfinished parts; a resume cuts the unfinished parts (or the complete ones, made unfinished
  // again) to their kept lines instead. Throws app::RunAborted.
  void begin() override;
  void append(const locate::PhotoLines& lines) override;  // throws app::RunAborted
  // Flushes the files to disk and puts them in place as the complete parts, the details first
  // (parts that are complete already stay). Throws app::RunAborted.
  void end() override;
  // The unfinished part's lines, or the complete part's when there is no unfinished one.
  std::optional<std::string> earlier_lines() const override;
  std::string path() const override { return partial_.results_path(); }
  // The shard's lines: those kept and those appended.
  std::size_t lines() const { return kept_lines() + lines_; }

 private:
  app::PairedFiles partial_;
  app::PairedFiles complete_;
  std::size_t lines_ = 0;
};

// Lines in the file at `path` (line feeds); 0 when it cannot be read.
std::size_t count_lines(const std::string& path);

}  // namespace cw::survey

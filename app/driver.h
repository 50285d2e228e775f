#pragma once
// The run driver: checks the photos, loads the templates and hands both to cw_detector; and the
// one way a batch is run as a program, by crosswalk over the photo folder and by each task of a
// survey over its shard, with its failures told on standard error and mapped to exit statuses.

#include <optional>
#include <string>
#include <vector>

#include "app/output_tree.h"
#include "app/paired_files.h"
#include "common/settings.h"
#include "locate/runner.h"

namespace cw::app {

// Exit statuses of the program.
enum ExitStatus : int {
  kExitOk = 0,
  kExitRunAborted = 1,     // the output folder or the results file cannot be written
  kExitBadSettings = 2,    // the settings file cannot start a run
  kExitUsage = 2,          // an argument the program does not take
  kExitResumeRefused = 2,  // a stopped run that cannot go on without changing what it wrote
  kExitInternal = 3,       // an unexpected failure, or memory exhausted
};

// The results file of `tree` and the details file beside it as the place where a run's lines go
// (see app/paired_files.h): both emptied when the run begins (cut to the kept lines for a
// resume), then a photo's details line and its results line appended, each file closed again.
// Throws RunAborted.
class ResultsFile : public locate::LineSink {
 public:
  explicit ResultsFile(const OutputTree& tree)
      : tree_(tree), files_(tree.results_file(), tree.details_file()) {}
  void begin() override;
  void append(const locate::PhotoLines& lines) override;
  std::optional<std::string> earlier_lines() const override;
  std::string path() const override { return tree_.results_file(); }

 private:
  const OutputTree& tree_;
  PairedFiles files_;
};

// Whether a run goes on where an earlier one stopped (see app/resume.h).
enum class Resume {
  kNo,         // the run starts from the first photo
  kYes,        // it goes on after the kept lines, or refuses (status 2) touching nothing
  kIfPossible  // it goes on after the kept lines, or, with a warning, starts from the first photo
};

// What the driver may be told besides the settings; the program itself uses the defaults.
struct DriverOptions {
  unsigned workers = 0;  // most photos at a time; 0: the hardware threads
  const char* input_folder = kInputFolderPath;
  const char* template_folder = kTemplateFolderPath;
  // The photo files of `input_folder` to run, in listing order; none: every photo file the
  // folder lists.
  std::optional<std::vector<std::string>> files;
  locate::RunHooks hooks;
  // The run record's file (app/run_record.h); empty: none is kept, and no resume is possible.
  std::string run_record;
  Resume resume = Resume::kNo;
  // The boot id the run takes for the machine's; empty: the machine's own. For tests that play
  // a restart of the machine.
  std::string boot;
  // How the message of a batch that stops ends: after the lines could not be written, and after
  // memory ran out.
  const char* stopped = "the run stops";
  const char* stopped_out_of_memory =
      "the run stops, and the results lines of the photos before it are kept";
};

// The driver: prints the six run messages on standard output, checks the photos of
// `input_folder` and loads the templates of `template_folder`, and runs cw_detector with
// TM_CCOEFF_NORMED over them into `lines`, with as many workers as the memory allows. With a run
// record, the record is written before the first line, and a resume goes on where the recorded
// run stopped; it says on standard error how many photos keep their lines and how many are
// left, and when the stopped run had finished it does nothing at all. Throws RunAborted when a
// line cannot be written, OutOfMemory when memory is exhausted and ResumeRefused.
void main(const Settings& settings, const OutputTree& output, locate::LineSink& lines,
          const DriverOptions& options = {});

// A batch as a program runs it: reads the settings, runs the driver into `lines` (its outputs
// going under `output`) and tells every failure in one line on standard error, returning the
// exit status.
int run_batch(const OutputTree& output, locate::LineSink& lines, const DriverOptions& options = {});

// The whole program: the batch over the photo folder into the results file, with the run record
// beside it; `options.resume` says whether it goes on where a stopped run stopped.
int run_program(const DriverOptions& options = {});

}  // namespace cw::app

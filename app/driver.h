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
  kExitRunAborted = 1,   // the output folder or the results file cannot be written
  kExitBadSettings = 2,  // the settings file cannot start a run
  kExitUsage = 2,        // an argument the program does not take (it runs without any)
  kExitInternal = 3,     // an unexpected failure, or memory exhausted
};

// The results file of `tree` and the details file beside it as the place where a run's lines go
// (see app/paired_files.h): both emptied when the run begins, then a photo's details line and
// its results line appended, each file closed again. Throws RunAborted.
class ResultsFile : public locate::LineSink {
 public:
  explicit ResultsFile(const OutputTree& tree)
      : tree_(tree), files_(tree.results_file(), tree.details_file()) {}
  void begin() override;
  void append(const locate::PhotoLines& lines) override;

 private:
  const OutputTree& tree_;
  PairedFiles files_;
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
  // How the message of a batch that stops ends: after the lines could not be written, and after
  // memory ran out.
  const char* stopped = "the run stops";
  const char* stopped_out_of_memory =
      "the run stops, and the results lines of the photos before it are kept";
};

// The driver: prints the six run messages on standard output, checks the photos of
// `input_folder` and loads the templates of `template_folder`, and runs cw_detector with
// TM_CCOEFF_NORMED over them into `lines`, with as many workers as the memory allows. Throws
// RunAborted when a line cannot be written and OutOfMemory when memory is exhausted.
void main(const Settings& settings, const OutputTree& output, locate::LineSink& lines,
          const DriverOptions& options = {});

// A batch as a program runs it: reads the settings, runs the driver into `lines` (its outputs
// going under `output`) and tells every failure in one line on standard error, returning the
// exit status.
int run_batch(const OutputTree& output, locate::LineSink& lines, const DriverOptions& options = {});

// The whole program: the batch over the photo folder into the results file.
int run_program(const DriverOptions& options = {});

}  // namespace cw::app

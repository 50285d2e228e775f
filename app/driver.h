#pragma once
// The run driver: checks the photos, loads the templates and hands both to cw_detector.

#include "app/output_tree.h"
#include "common/settings.h"
#include "locate/runner.h"

namespace cw::app {

// Exit statuses of the program.
enum ExitStatus : int {
  kExitOk = 0,
  kExitRunAborted = 1,   // the output folder or the results file cannot be written
  kExitBadSettings = 2,  // the settings file cannot start a run
  kExitInternal = 3,     // an unexpected failure, or memory exhausted
};

// What the driver may be told besides the settings; the program itself uses the defaults.
struct DriverOptions {
  unsigned workers = 0;  // most photos at a time; 0: the hardware threads
  const char* input_folder = kInputFolderPath;
  const char* template_folder = kTemplateFolderPath;
  locate::RunHooks hooks;
};

// The driver: prints the six run messages on standard output, checks the photos of
// `input_folder` and loads the templates of `template_folder`, and runs cw_detector with
// TM_CCOEFF_NORMED over them with as many workers as the memory allows. Throws RunAborted when
// the results file cannot be written and OutOfMemory when memory is exhausted.
void main(const Settings& settings, const OutputTree& output, const DriverOptions& options = {});

// The whole program: reads the settings, runs the driver and maps every failure to a message on
// standard error and an exit status.
int run_program(const DriverOptions& options = {});

}  // namespace cw::app

#pragma once
// The run driver: loads the photo and template sets and hands them to cw_detector.

#include "app/output_tree.h"
#include "common/settings.h"

namespace cw::app {

// Exit statuses of the program.
enum ExitStatus : int {
  kExitOk = 0,
  kExitRunAborted = 1,   // the output folder or the results file cannot be written
  kExitBadSettings = 2,  // the settings file cannot start a run
  kExitInternal = 3,     // an unexpected failure
};

// The driver: prints the six run messages on standard output, loads the photos from
// `input_folder` and the templates from `template_folder`, and runs cw_detector with
// TM_CCOEFF_NORMED over them with `workers` photos at a time (0: hardware concurrency).
// Throws RunAborted when the results file cannot be written.
void main(const Settings& settings, const OutputTree& output, unsigned workers = 0,
          const char* input_folder = kInputFolderPath,
          const char* template_folder = kTemplateFolderPath);

// The whole program: reads the settings, runs the driver and maps every failure to a message on
// standard error and an exit status.
int run_program(unsigned workers = 0);

}  // namespace cw::app

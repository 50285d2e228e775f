#pragma once
// Whole runs of the program in a child process, for the end-to-end time and the peak memory.

#include <string>
#include <vector>

#include "common/named_image.h"
#include "common/settings.h"

namespace cw::bench {

// Writes a workspace under `root` (created): input/config.json from `settings`, the photos as
// input/crosswalk/<name>.JPG and the templates as input/template/<name>.JPG (JPEG at OpenCV's
// default quality), and the empty folders output/ and run/. Throws std::runtime_error when a
// file cannot be written.
void write_workspace(const std::string& root, const std::vector<NamedImage>& photos,
                     const std::vector<NamedImage>& templates, const Settings& settings);

// What one child run gave.
struct ProgramRun {
  double seconds = 0.0;          // wall time from start to exit
  double loading_seconds = 0.0;  // as the program prints it: the check and the templates
  double peak_rss_mib = 0.0;     // the child's peak resident set size
  long lines_at_peak = 0;        // results lines written when that peak was reached
  int exit_status = -1;          // the program's exit status; -1 when it did not exit normally
};

// Runs this executable as the program in `root`/run with `workers` photos at a time, its
// standard output kept in `root`/program_stdout.txt and its standard error discarded, and waits
// for it. Throws std::runtime_error when it cannot start or
// reports no peak memory.
ProgramRun run_program_in_child(const std::string& root, unsigned workers);

// The child's side: when the arguments ask for a program run ("--program-run-workers=N
// --program-run-report=PATH"), runs the program in the working folder, writes its peak resident
// set size in KiB and the lines written when it was reached to PATH and returns true with the
// program's exit status in `status`.
bool program_run_requested(int argc, char** argv, int& status);

}  // namespace cw::bench

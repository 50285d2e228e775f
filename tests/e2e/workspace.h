#pragma once
// A throw-away folder tree in which the real crosswalk program is run, and the means to fill it,
// run the program in it and read back what it wrote.

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

#include "common/settings.h"
#include "tests/support/file_tree.h"
#include "tests/support/scenes.h"
#include "tests/support/test_files.h"

namespace cw::e2e {

namespace fs = std::filesystem;

// The settings file text for `s`: a JSON object with the nine keys.
std::string config_text(const Settings& s);

// How a finished (or stopped) run ended and what it printed.
struct RunResult {
  bool exited = false;  // ended by exit(); exit_code is valid
  int exit_code = -1;
  int term_signal = 0;     // the signal that ended it, when !exited
  bool timed_out = false;  // it was killed because it ran past its time limit
  std::string out;         // everything written to standard output
  std::string err;         // everything written to standard error

  // "exit 0", "signal 9", "timed out": for failure messages.
  std::string describe() const;
};

// The program, started but not yet waited for. Its standard output and error are collected in
// wait(); both are pipes, so a program that writes a lot must be waited for.
class Process {
 public:
  Process(pid_t pid, int out_fd, int err_fd) : pid_(pid), out_fd_(out_fd), err_fd_(err_fd) {}
  Process(Process&& other) noexcept;
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;
  Process& operator=(Process&&) = delete;
  ~Process();  // kills and reaps a process that was never waited for

  pid_t pid() const { return pid_; }
  void kill(int signal) const;

  // True once the process has ended (it is then reaped; wait() still collects its output).
  bool finished();

  // Reads both pipes to their end and reaps the process; kills it with SIGKILL when it is still
  // running after `limit`.
  RunResult wait(std::chrono::seconds limit);

 private:
  pid_t pid_;
  int out_fd_;
  int err_fd_;
  bool reaped_ = false;
  int status_ = 0;  // waitpid status, once reaped_
};

// Who runs the program.
enum class RunAs {
  kSelf,         // the test's own user
  kUnprivileged  // uid and gid 65534 through setpriv (only meaningful when the test is root)
};

// How the program is started, beyond the defaults.
struct StartOptions {
  RunAs who = RunAs::kSelf;
  fs::path program;  // empty: the crosswalk program
  // Limit of the program's address space (RLIMIT_AS, bytes); 0: as inherited.
  rlim_t address_space = 0;
  // A control group folder that the program joins before it starts (its pid is written to the
  // group's cgroup.procs); empty: the test's own group.
  fs::path cgroup;
  // Entries "NAME=value" added to the program's environment.
  std::vector<std::string> environment;
  // The program's arguments; the program itself runs without any.
  std::vector<std::string> arguments;
};

// The tree <tmp>/cw_e2e_XXXXXX/{input/crosswalk, input/template, input/config.json, output, run}.
// The program is started in run/, so its "../input/" and "../output/" are the folders here.
// The whole tree is removed when the workspace goes out of scope.
class Workspace {
 public:
  Workspace();
  Workspace(const Workspace&) = delete;
  Workspace& operator=(const Workspace&) = delete;

  const fs::path& root() const { return root_; }
  fs::path photos() const { return root_ / "input" / "crosswalk"; }
  fs::path templates() const { return root_ / "input" / "template"; }
  fs::path config() const { return root_ / "input" / "config.json"; }
  fs::path output() const { return root_ / "output"; }
  fs::path run_folder() const { return root_ / "run"; }
  fs::path results() const { return output() / "results.txt"; }

  void write_config(const Settings& s) const;
  void write_config_text(const std::string& text) const;

  // JPEG at OpenCV's default quality under `name` (which should end in ".JPG" or similar).
  void write_photo(const std::string& name, const cv::Mat& image) const;
  void write_template(const std::string& name, const cv::Mat& image) const;

  // Starts the program in run/, with no arguments unless the options give some. kUnprivileged
  // runs a copy of the program placed in the workspace; call open_to_everyone() first so that
  // user can read the inputs.
  Process start(RunAs who = RunAs::kSelf) const;
  Process start(const StartOptions& options) const;
  // Starts it and waits for it.
  RunResult run(std::chrono::seconds limit = std::chrono::seconds(240),
                RunAs who = RunAs::kSelf) const;
  RunResult run(std::chrono::seconds limit, const StartOptions& options) const;

  // The photo file names of photos() in the order the folder lists them, as the program sees
  // them: names ending in ".JPG" in any letter case, not beginning with a dot.
  std::vector<std::string> listed_photos() const;

  // Every entry directly under output() but the run record, which is none of the outputs,
  // sorted, folders marked with a trailing "/".
  std::vector<std::string> output_entries() const;

  // Lets every user read the tree and enter its folders (for RunAs::kUnprivileged).
  void open_to_everyone() const;

 private:
  test_support::TempFolder temp_;  // removed with everything in it, read-only folders too
  fs::path root_;
};

// Path of the crosswalk program: $CROSSWALK_BIN_DIR/crosswalk.
fs::path crosswalk_program();

// Whether the build runs under AddressSanitizer, whose runs are several times slower and which
// reserves address space and memory of its own.
bool under_sanitizers();

// What the end-to-end suites share with the other tests, by their short names here.
using test_support::files_under;
using test_support::read_file;
using test_support::same_tree;
using test_support::snapshot;
using test_support::Tree;
using test_support::write_file;

using test_support::asphalt;
using test_support::bars;
using test_support::BarScene;
using test_support::boxed_bars;
using test_support::corner_file;
using test_support::draw_scene;
using test_support::error_line;
using test_support::is_five_messages;
using test_support::is_results_line;
using test_support::is_six_messages;
using test_support::kGround;
using test_support::kPaint;
using test_support::marked_photo;
using test_support::MarkedPhoto;
using test_support::scene_settings;
using test_support::scene_template;
using test_support::success_line;
using test_support::uniform;

// `text` split after each "\n"; a final piece without "\n" is kept as it is.
std::vector<std::string> split_lines(const std::string& text);

// Photo file name less its final four characters (".JPG" in any case).
std::string base_name_of(const std::string& file_name);

// The JPEG bytes of `image` at OpenCV's default quality.
std::string jpeg_bytes(const cv::Mat& image);

// The same JPEG with an APP1 Exif segment holding one orientation tag (1 to 8) right after
// the start-of-image marker.
std::string with_exif_orientation(const std::string& jpeg, int orientation);

}  // namespace cw::e2e

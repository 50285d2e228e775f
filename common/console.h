#pragma once
// Warnings and progress go to standard error; standard output carries only the run's messages.

#include <cstddef>
#include <string>

namespace cw {

// Writes one line "crosswalk: warning: <text>" to standard error. Safe from several threads.
void warn(const std::string& text);

// Writes one line "crosswalk: error: <text>" to standard error.
void report_error(const std::string& text);

// Writes one line "crosswalk: <text>" to standard error: what the user should know of the run.
void note(const std::string& text);

// A progress display on standard error. On a terminal it is redrawn in place; elsewhere (a log,
// CI) it writes a single plain line when it finishes, never one line per update.
class Progress {
 public:
  // `total` 0 shows a bare count ("3枚"); otherwise "3/12".
  Progress(std::string label, std::size_t total, std::string unit);
  ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  void update(std::size_t done);
  void finish();

 private:
  std::string text(std::size_t done) const;

  std::string label_;
  std::size_t total_;
  std::string unit_;
  std::size_t done_ = 0;
  bool interactive_;
  bool finished_ = false;
};

}  // namespace cw

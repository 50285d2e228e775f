#pragma once
// Output files that cannot be written. On a full file system every later photo fails the same
// way, several files each: a warning per file would bury the console (some 50,000 lines for
// 10,000 photos). The first few are warned about one by one, and the run ends with one line that
// counts them all and gives the first reason.

#include <cstddef>
#include <functional>
#include <mutex>
#include <string>

namespace cw::app {

class WriteFailures {
 public:
  // How many failures are warned about one by one.
  static constexpr std::size_t kShown = 5;

  // `warn_line` gets each warning's text; by default it is app::warn.
  explicit WriteFailures(std::function<void(const std::string&)> warn_line = {});

  // One output file that cannot be written: "cannot write <path>[: <reason>]" while fewer than
  // kShown came before. Safe from several threads.
  void failed(const std::string& path, const std::string& reason);

  // With any failure, the one closing line: "<n> output file(s) could not be written; the first,
  // <path>: <reason>". Then starts counting afresh.
  void summarize();

  std::size_t count() const;

 private:
  std::function<void(const std::string&)> warn_line_;
  mutable std::mutex mutex_;
  std::size_t count_ = 0;
  std::string first_;  // "<path>: <reason>" of the first failure
};

// The failures of this process's run; the stage writers report to it, and the run summarizes
// it when it ends, however it ends.
WriteFailures& run_write_failures();

// Summarizes run_write_failures() when it goes out of scope: the closing line comes at the end
// of a run that finishes and of one that stops.
class WriteFailuresSummary {
 public:
  WriteFailuresSummary() = default;
  ~WriteFailuresSummary();
  WriteFailuresSummary(const WriteFailuresSummary&) = delete;
  WriteFailuresSummary& operator=(const WriteFailuresSummary&) = delete;
};

}  // namespace cw::app

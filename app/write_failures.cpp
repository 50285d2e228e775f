#include "app/write_failures.h"

#include <utility>

#include "common/console.h"

namespace cw::app {

WriteFailures::WriteFailures(std::function<void(const std::string&)> warn_line)
    : warn_line_(warn_line ? std::move(warn_line) : [](const std::string& text) { warn(text); }) {}

void WriteFailures::failed(const std::string& path, const std::string& reason) {
  const std::string what = reason.empty() ? path : path + ": " + reason;
  bool show = false;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (count_ == 0) first_ = what;
    ++count_;
    show = count_ <= kShown;
  }
  if (show) warn_line_("cannot write " + what);
}

void WriteFailures::summarize() {
  std::size_t count = 0;
  std::string first;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    count = count_;
    first.swap(first_);
    count_ = 0;
  }
  if (count == 0) return;
  std::string line = std::to_string(count) + (count == 1 ? " output file could not be written"
                                                         : " output files could not be written");
  if (count > kShown) line += " (" + std::to_string(count - kShown) + " not shown above)";
  warn_line_(line + "; the first, " + first);
}

std::size_t WriteFailures::count() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return count_;
}

WriteFailures& run_write_failures() {
  static WriteFailures failures;
  return failures;
}

WriteFailuresSummary::~WriteFailuresSummary() {
  try {
    run_write_failures().summarize();
  } catch (...) {
    // Only a message is lost; the run's own outcome stands.
  }
}

}  // namespace cw::app

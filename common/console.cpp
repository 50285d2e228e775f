#include "common/console.h"

#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <mutex>

namespace cw {
namespace {

std::mutex& stderr_mutex() {
  static std::mutex m;
  return m;
}

bool stderr_is_terminal() {
  static const bool terminal = isatty(STDERR_FILENO) == 1;
  return terminal;
}

void write_line(const std::string& line) {
  const std::lock_guard<std::mutex> lock(stderr_mutex());
  // On a terminal a progress display may stand on the current line: clear it first, and the
  // next update redraws the display below the message.
  if (stderr_is_terminal()) std::cerr << "\r\x1b[K";
  std::cerr << line << '\n' << std::flush;
}

}  // namespace

void warn(const std::string& text) { write_line("crosswalk: warning: " + text); }

void report_error(const std::string& text) { write_line("crosswalk: error: " + text); }

void note(const std::string& text) { write_line("crosswalk: " + text); }

Progress::Progress(std::string label, std::size_t total, std::string unit)
    : label_(std::move(label)),
      total_(total),
      unit_(std::move(unit)),
      interactive_(stderr_is_terminal()) {
  if (interactive_) update(0);
}

Progress::~Progress() { finish(); }

std::string Progress::text(std::size_t done) const {
  std::string t = label_ + ": " + std::to_string(done);
  if (total_ > 0) t += "/" + std::to_string(total_);
  return t + unit_;
}

void Progress::update(std::size_t done) {
  done_ = done;
  if (!interactive_ || finished_) return;
  const std::lock_guard<std::mutex> lock(stderr_mutex());
  std::cerr << '\r' << text(done) << "\x1b[K" << std::flush;
}

void Progress::finish() {
  if (finished_) return;
  finished_ = true;
  const std::lock_guard<std::mutex> lock(stderr_mutex());
  if (interactive_) {
    std::cerr << '\r' << text(done_) << "\x1b[K\n" << std::flush;
  } else {
    std::cerr << text(done_) << '\n' << std::flush;
  }
}

}  // namespace cw

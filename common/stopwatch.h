#pragma once
// Elapsed real time, for the times the programs print.

#include <chrono>

namespace cw {

// Started when made.
class Stopwatch {
 public:
  // Seconds since the stopwatch was made.
  double seconds() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  }

 private:
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

}  // namespace cw

#pragma once
// The one way this project runs independent pieces of work side by side.

#include <cstddef>
#include <exception>
#include <functional>
#include <thread>

namespace cw {

// Runs fn(i) for every i in [0, count) on up to `threads` threads, the calling thread among them,
// handing the indices out in increasing order to whichever thread is free. When calls throw, no
// further index is handed out, every running call finishes, and the exception of the smallest
// index that threw is rethrown. A thread that the system refuses to start is done without; with
// `threads` of 0 or 1 everything runs on the calling thread, in order.
void parallel_for(std::size_t count, unsigned threads, const std::function<void(std::size_t)>& fn);

// One piece of work run beside the calling thread, for work that must not hold up its caller
// (flushing a file system, which may take seconds on a busy disk). Destroying the task waits for
// it, dropping what it threw.
class BackgroundTask {
 public:
  BackgroundTask() = default;
  ~BackgroundTask();
  BackgroundTask(const BackgroundTask&) = delete;
  BackgroundTask& operator=(const BackgroundTask&) = delete;

  // Starts `fn` once the task started before has ended. Where the system refuses a thread, `fn`
  // runs on the calling thread before start returns.
  void start(std::function<void()> fn);
  // Blocks until the task started last has ended (at once when there is none), and rethrows
  // what it threw.
  void wait();

 private:
  std::thread thread_;
  std::exception_ptr failure_;
};

// The machine's hardware threads, at least 1.
unsigned hardware_threads();

}  // namespace cw

#pragma once
// The one way this project runs independent pieces of work side by side.

#include <cstddef>
#include <functional>

namespace cw {

// Runs fn(i) for every i in [0, count) on up to `threads` threads, the calling thread among them,
// handing the indices out in increasing order to whichever thread is free. When calls throw, no
// further index is handed out, every running call finishes, and the exception of the smallest
// index that threw is rethrown. A thread that the system refuses to start is done without; with
// `threads` of 0 or 1 everything runs on the calling thread, in order.
void parallel_for(std::size_t count, unsigned threads, const std::function<void(std::size_t)>& fn);

// The machine's hardware threads, at least 1.
unsigned hardware_threads();

}  // namespace cw

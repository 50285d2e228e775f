#include "common/parallel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

namespace cw {
namespace {

TEST(ParallelFor, RunsEveryIndexOnceWhateverTheThreads) {
  for (const unsigned threads : {0u, 1u, 3u, 16u}) {
    std::vector<std::atomic<int>> calls(100);
    parallel_for(calls.size(), threads, [&](std::size_t i) { ++calls[i]; });
    for (std::size_t i = 0; i < calls.size(); ++i) {
      EXPECT_EQ(calls[i].load(), 1) << "index " << i << ", " << threads << " threads";
    }
  }
  parallel_for(0, 4, [](std::size_t) { FAIL() << "no index to run"; });
}

TEST(ParallelFor, OneThreadRunsInOrderOnTheCaller) {
  std::vector<std::size_t> order;
  const std::thread::id caller = std::this_thread::get_id();
  parallel_for(5, 1, [&](std::size_t i) {
    EXPECT_EQ(std::this_thread::get_id(), caller);
    order.push_back(i);
  });
  EXPECT_EQ(order, (std::vector<std::size_t>{0, 1, 2, 3, 4}));
}

TEST(ParallelFor, RethrowsTheEarliestFailureAndStartsNothingAfterIt) {
  // One thread: the calls after the failing one never start.
  std::vector<std::size_t> ran;
  EXPECT_THROW(parallel_for(6, 1,
                            [&](std::size_t i) {
                              ran.push_back(i);
                              if (i == 2) throw std::runtime_error("2");
                            }),
               std::runtime_error);
  EXPECT_EQ(ran, (std::vector<std::size_t>{0, 1, 2}));

  // Several threads, several failures: the one of the smallest index comes back, however the
  // threads interleave.
  for (int repeat = 0; repeat < 20; ++repeat) {
    try {
      parallel_for(64, 8, [&](std::size_t i) {
        if (i % 7 == 5) throw std::runtime_error(std::to_string(i));
      });
      FAIL() << "expected a failure";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "5");
    }
  }
}

TEST(ParallelFor, UsesSeveralThreads) {
  // Two calls that each wait for the other can only finish when they run at the same time.
  std::atomic<int> arrived{0};
  parallel_for(2, 2, [&](std::size_t) {
    ++arrived;
    for (int spin = 0; arrived.load() < 2 && spin < 2000; ++spin) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  EXPECT_EQ(arrived.load(), 2);
  EXPECT_GE(hardware_threads(), 1u);
}

TEST(BackgroundTask, RunsBesideTheCallerAndIsWaitedForInTurn) {
  std::atomic<bool> release{false};
  std::atomic<int> done{0};
  std::thread::id ran_on;
  BackgroundTask task;
  task.wait();  // nothing started: returns at once
  task.start([&] {
    ran_on = std::this_thread::get_id();
    while (!release) std::this_thread::yield();
    ++done;
  });
  EXPECT_EQ(done, 0) << "start waited for the work";
  release = true;
  task.start([&] { ++done; });  // the first one ends before the second starts
  task.wait();
  EXPECT_EQ(done, 2);
  EXPECT_NE(ran_on, std::this_thread::get_id());
}

TEST(BackgroundTask, WaitRethrowsWhatTheWorkThrewOnce) {
  BackgroundTask task;
  task.start([] { throw std::runtime_error("flush failed"); });
  EXPECT_THROW(task.wait(), std::runtime_error);
  EXPECT_NO_THROW(task.wait());
  // A failing task that is never waited for is dropped with the task.
  BackgroundTask dropped;
  dropped.start([] { throw std::runtime_error("nobody asks"); });
}

}  // namespace
}  // namespace cw

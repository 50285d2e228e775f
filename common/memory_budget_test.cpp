#include "common/memory_budget.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

namespace cw {
namespace {

TEST(MemoryBudget, GrantsWhatFitsAndAnythingWhenNothingElseIsGranted) {
  MemoryBudget b(100);
  EXPECT_TRUE(b.try_acquire(60));
  EXPECT_TRUE(b.try_acquire(40));
  EXPECT_FALSE(b.try_acquire(1));
  b.release(100);
  // A single request beyond the whole budget still runs, alone.
  EXPECT_TRUE(b.try_acquire(250));
  EXPECT_FALSE(b.try_acquire(1));
  b.release(250);
  EXPECT_EQ(b.held(), 0u);
}

TEST(MemoryBudget, PermanentHoldingsCountButDoNotBlockALoneRequest) {
  MemoryBudget b(100);
  b.hold(80);  // the templates, say
  EXPECT_EQ(b.held(), 80u);
  EXPECT_TRUE(b.try_acquire(20));
  EXPECT_FALSE(b.try_acquire(1));
  b.release(20);
  // Over the budget with the holdings, but no other request is granted: it runs.
  EXPECT_TRUE(b.try_acquire(50));
  b.release(50);
  EXPECT_THROW(b.release(1), std::logic_error) << "only granted requests are given back";
}

TEST(MemoryBudget, AcquireWaitsForARelease) {
  MemoryBudget b(10);
  b.acquire(10);
  std::atomic<bool> granted{false};
  std::thread waiter([&] {
    b.acquire(5);
    granted = true;
    b.release(5);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(granted.load());
  b.release(10);
  waiter.join();
  EXPECT_TRUE(granted.load());
  {
    const BudgetGrant grant(b, 7);
    EXPECT_EQ(b.held(), 7u);
  }
  EXPECT_EQ(b.held(), 0u);
}

TEST(MemoryBudget, UnboundedNeverRefuses) {
  MemoryBudget b;
  EXPECT_TRUE(b.try_acquire(std::uint64_t{1} << 62));
  EXPECT_TRUE(b.try_acquire(std::uint64_t{1} << 62));
}

}  // namespace
}  // namespace cw

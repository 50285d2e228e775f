#pragma once
// The memory that the steps of a run share, so that a survey of any size stays within the
// memory the process has.

#include <condition_variable>
#include <cstdint>
#include <limits>
#include <mutex>

namespace cw {

// Memory shared by the steps of a run, in bytes. A request is granted while what is held plus
// the request fits the capacity, and always when no other request is granted, so that a single
// photo larger than the whole budget still runs, alone.
class MemoryBudget {
 public:
  static constexpr std::uint64_t kUnbounded = std::numeric_limits<std::uint64_t>::max();

  explicit MemoryBudget(std::uint64_t capacity = kUnbounded) : capacity_(capacity) {}
  MemoryBudget(const MemoryBudget&) = delete;
  MemoryBudget& operator=(const MemoryBudget&) = delete;

  std::uint64_t capacity() const { return capacity_; }
  std::uint64_t held() const;

  // Grants `bytes` at once if they fit; false otherwise.
  bool try_acquire(std::uint64_t bytes);
  // Waits until `bytes` fit, then grants them.
  void acquire(std::uint64_t bytes);
  // Gives back part or all of what was granted.
  void release(std::uint64_t bytes);
  // Takes `bytes` for the rest of the run whether they fit or not (memory that is already in
  // use, such as the decoded templates).
  void hold(std::uint64_t bytes);

 private:
  bool fits(std::uint64_t bytes) const;

  const std::uint64_t capacity_;
  mutable std::mutex mutex_;
  std::condition_variable released_;
  std::uint64_t held_ = 0;     // granted requests and permanent holdings
  std::uint64_t granted_ = 0;  // granted requests alone
};

// Holds a grant of a budget and gives it back when it goes out of scope.
class BudgetGrant {
 public:
  BudgetGrant(MemoryBudget& budget, std::uint64_t bytes) : budget_(budget), bytes_(bytes) {
    budget_.acquire(bytes_);
  }
  // release throws only when more is given back than was granted, which a grant never does.
  ~BudgetGrant() { budget_.release(bytes_); }  // NOLINT(bugprone-exception-escape): see above
  BudgetGrant(const BudgetGrant&) = delete;
  BudgetGrant& operator=(const BudgetGrant&) = delete;

 private:
  MemoryBudget& budget_;
  std::uint64_t bytes_;
};

}  // namespace cw

#include "common/memory_budget.h"

#include <stdexcept>

namespace cw {
std::uint64_t MemoryBudget::held() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return held_;
}

bool MemoryBudget::fits(std::uint64_t bytes) const {
  return granted_ == 0 || (bytes <= capacity_ && held_ <= capacity_ - bytes);
}

bool MemoryBudget::try_acquire(std::uint64_t bytes) {
  const std::lock_guard<std::mutex> lock(mutex_);
  if (!fits(bytes)) return false;
  held_ += bytes;
  granted_ += bytes;
  return true;
}

void MemoryBudget::acquire(std::uint64_t bytes) {
  std::unique_lock<std::mutex> lock(mutex_);
  released_.wait(lock, [&] { return fits(bytes); });
  held_ += bytes;
  granted_ += bytes;
}

void MemoryBudget::release(std::uint64_t bytes) {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (bytes > granted_) throw std::logic_error("memory budget: more released than was granted");
    held_ -= bytes;
    granted_ -= bytes;
  }
  released_.notify_all();
}

void MemoryBudget::hold(std::uint64_t bytes) {
  const std::lock_guard<std::mutex> lock(mutex_);
  held_ += bytes;
}

}  // namespace cw

#pragma once
// Replaces the global operator new of the test program that includes it, so that the next
// allocation fails on demand: for tests that an allocation failure inside a stage ends the run
// instead of becoming one photo's ERROR line. Include it in one source file of a test program.

#include <atomic>
#include <cstdlib>
#include <new>

namespace cw::test {

// Set to make the next allocation fail; cleared by that allocation.
inline std::atomic<bool> fail_next_allocation{false};

}  // namespace cw::test

// Every plain form of new and delete is replaced together, so that each allocation is freed by
// the allocator that made it.
void* operator new(std::size_t size) {
  if (cw::test::fail_next_allocation.exchange(false)) throw std::bad_alloc();
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  if (cw::test::fail_next_allocation.exchange(false)) return nullptr;
  return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t& t) noexcept {
  return operator new(size, t);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

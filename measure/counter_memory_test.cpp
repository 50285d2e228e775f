// An allocation failure inside the measurement ends the run instead of becoming one photo's ERROR
// line. This test program replaces the global operator new so that the next allocation fails on
// demand.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <exception>
#include <new>

#include "common/out_of_memory.h"
#include "measure/counter.h"
#include "measure/second_opinion.h"

namespace {

std::atomic<bool> fail_next_allocation{false};

}  // namespace

// Every plain form of new and delete is replaced together, so that each allocation is freed by
// the allocator that made it.
void* operator new(std::size_t size) {
  if (fail_next_allocation.exchange(false)) throw std::bad_alloc();
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  if (fail_next_allocation.exchange(false)) return nullptr;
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

namespace cw::measure {
namespace {

TEST(CounterMemory, AnAllocationFailureIsThrownNotAnErrorLine) {
  cv::Mat mask = cv::Mat::zeros(40, 200, CV_8UC1);
  for (int x : {20, 60, 100, 140}) mask(cv::Rect(x, 0, 20, 40)).setTo(255);
  const AxisSegment axis{{0, 20}, {199, 20}};
  const CountParams params{0.2, 0.5, 0.5, 0.5};
  ASSERT_TRUE(counter(mask, mask, axis, params).result.ok());

  fail_next_allocation = true;
  EXPECT_THROW(counter(mask, mask, axis, params), OutOfMemory);
  EXPECT_FALSE(fail_next_allocation.load()) << "the measurement allocated nothing";
}

// The second count never costs a photo its results line, but running out of memory still ends
// the run.
TEST(CounterMemory, TheSecondCountThrowsAnAllocationFailureToo) {
  cv::Mat window(120, 240, CV_8UC3, cv::Scalar(86, 88, 91));
  for (int x : {30, 70, 110, 150, 190}) {
    window(cv::Rect(x, 20, 20, 80)).setTo(cv::Scalar(214, 221, 227));
  }
  ASSERT_EQ(second_opinion(window, 6).count, 5);

  fail_next_allocation = true;
  EXPECT_THROW(second_opinion(window, 6), OutOfMemory);
  EXPECT_FALSE(fail_next_allocation.load()) << "the second count allocated nothing";
}

}  // namespace
}  // namespace cw::measure

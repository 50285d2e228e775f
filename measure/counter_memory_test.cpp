// An allocation failure inside the measurement ends the run instead of becoming one photo's ERROR
// line.

#include <gtest/gtest.h>

#include "common/out_of_memory.h"
#include "measure/counter.h"
#include "tests/support/failing_allocation.h"

namespace cw::measure {
namespace {

using cw::test::fail_next_allocation;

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

}  // namespace
}  // namespace cw::measure

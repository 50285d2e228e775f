// The second count never costs a photo its results line, but running out of memory inside it
// still ends the run.

#include <gtest/gtest.h>

#include "common/out_of_memory.h"
#include "measure/second_opinion/second_opinion.h"
#include "tests/support/failing_allocation.h"

namespace cw::measure {
namespace {

using cw::test::fail_next_allocation;

TEST(SecondOpinionMemory, AnAllocationFailureIsThrownNotAnErrorLine) {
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

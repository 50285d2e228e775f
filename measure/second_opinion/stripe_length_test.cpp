#include "measure/second_opinion/stripe_length.h"

#include <gtest/gtest.h>

namespace cw::measure {
namespace {

TEST(StripeLength, ReachesAlongTheStripesToTheirEnds) {
  // Stripes in rows 15 to 64, worn through in rows 30 to 31, a tile strip in rows 70 to 74 over
  // the same columns; the band found from the chains covers rows 40 to 49 only.
  cv::Mat mask = cv::Mat::zeros(100, 60, CV_8UC1);
  const std::vector<RowRun> stripes{{5, 10}, {20, 25}, {35, 40}};
  for (const RowRun& r : stripes) mask(cv::Rect(r.start, 15, r.width(), 50)).setTo(255);
  mask.rowRange(30, 32).setTo(0);
  mask.rowRange(70, 75).setTo(255);
  LengthRules rules;
  rules.max_gap = 0.03;  // 3 rows
  const RowBand band = stripe_length(mask, RowBand{40, 50, 45}, UprightWarp{}, stripes, rules);
  EXPECT_EQ(band.top, 15);
  EXPECT_EQ(band.bottom, 65);  // the gap to the tiles is wider than 3 rows
  EXPECT_EQ(band.reference_row, 45);

  rules.max_gap = 0.01;  // 1 row: the worn rows end it
  EXPECT_EQ(stripe_length(mask, RowBand{40, 50, 45}, UprightWarp{}, stripes, rules).top, 32);
}

}  // namespace
}  // namespace cw::measure

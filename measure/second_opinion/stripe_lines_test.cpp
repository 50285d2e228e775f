#include "measure/second_opinion/stripe_lines.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace cw::measure {
namespace {

// Seven stripes 10 pixels wide on lines through `vp` (none: leaning by `lean` columns per row),
// in rows 30 to 89 of a 200 x 120 mask, crossing row 60 at columns 20, 45, 70, ...
std::vector<std::vector<RowRun>> stripe_rows(std::optional<cv::Point2d> vp, double lean = 0.0) {
  cv::Mat mask = cv::Mat::zeros(120, 200, CV_8UC1);
  for (int y = 30; y < 90; ++y) {
    for (int x = 0; x < 200; ++x) {
      const double u =
          vp ? vp->x + (x - vp->x) * (60.0 - vp->y) / (y - vp->y) : x - lean * (y - 60);
      if (u >= 20.0 && u < 195.0 && std::fmod(u - 20.0, 25.0) < 10.0) {
        mask.at<std::uint8_t>(y, x) = 255;
      }
    }
  }
  std::vector<std::vector<RowRun>> runs;
  for (int y = 0; y < mask.rows; ++y) runs.push_back(row_runs(mask, y, 2));
  return runs;
}

const RowBand kBand{30, 90, 60};

TEST(StripeLines, FindWhereConvergingStripesMeet) {
  for (const cv::Point2d vp :
       {cv::Point2d(100, -150), cv::Point2d(-60, -90), cv::Point2d(250, -400)}) {
    SCOPED_TRACE(::testing::Message() << vp);
    const std::optional<UprightWarp> warp =
        stripe_lines(stripe_rows(vp), kBand, RegularityRules(), LineRules());
    ASSERT_TRUE(warp.has_value());
    const std::optional<cv::Point2d> found = warp->vanishing_point();
    ASSERT_TRUE(found.has_value());
    const double distance = 60.0 - vp.y;
    EXPECT_NEAR(found->x, vp.x, 0.05 * distance);
    EXPECT_NEAR(found->y, vp.y, 0.05 * distance);
    // Carried along its line, a stripe's left edge stays on it.
    EXPECT_NEAR(warp->source_column(45.0, 30.0), vp.x + (45.0 - vp.x) * (30.0 - vp.y) / distance,
                1.0);
  }
}

TEST(StripeLines, ParallelStripesLeanTogether) {
  const std::optional<UprightWarp> warp =
      stripe_lines(stripe_rows(std::nullopt, 0.3), kBand, RegularityRules(), LineRules());
  ASSERT_TRUE(warp.has_value());
  EXPECT_NEAR(warp->lean, 0.3, 0.02);
  EXPECT_NEAR(warp->spread, 0.0, 2e-4);
  EXPECT_NEAR(warp->scale(30.0), 1.0, 0.01);
}

TEST(StripeLines, NeedEnoughLinesThatStayApart) {
  // Lines that would meet between the band's rows.
  EXPECT_FALSE(
      stripe_lines(stripe_rows(cv::Point2d(100, 25)), kBand, RegularityRules(), LineRules()));
  // A band without runs, and a band outside the rows.
  EXPECT_FALSE(
      stripe_lines(std::vector<std::vector<RowRun>>(120), kBand, RegularityRules(), LineRules()));
  EXPECT_FALSE(stripe_lines(stripe_rows(std::nullopt), RowBand{100, 130, 110}, RegularityRules(),
                            LineRules()));
  UprightWarp parallel;
  EXPECT_FALSE(parallel.vanishing_point().has_value());
}

}  // namespace
}  // namespace cw::measure

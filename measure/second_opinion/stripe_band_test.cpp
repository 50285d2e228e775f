#include "measure/second_opinion/stripe_band.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace cw::measure {
namespace {

// Runs from a row drawn as text: '#' white, '.' black.
std::vector<RowRun> runs_of(const std::string& row) {
  cv::Mat mask(1, static_cast<int>(row.size()), CV_8UC1);
  for (int x = 0; x < mask.cols; ++x) mask.at<std::uint8_t>(0, x) = row[x] == '#' ? 255 : 0;
  return row_runs(mask, 0, 2);
}

TEST(StripeBand, RowRunsSkipRunsNarrowerThanTheMinimum) {
  const std::vector<RowRun> runs = runs_of("#..###.#..####");
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].start, 3);
  EXPECT_EQ(runs[0].end, 6);
  EXPECT_EQ(runs[1].start, 10);
  EXPECT_EQ(runs[1].end, 14);
  EXPECT_EQ(runs[1].centre(), 11.5);
}

TEST(StripeBand, ChainsHoldRunsOfAlikeWidthAndSpacing) {
  const struct {
    const char* name;
    std::string row;
    std::size_t count;
    std::size_t first;
  } cases[] = {
      // clang-format off
      {"five regular stripes",     "..####....####....####....####....####..", 5, 0},
      {"widening with perspective", "..###...####....#####.....######......", 4, 0},
      {"a fragment passed over",    "..####....####..##..####....####......", 4, 0},
      {"one far too wide",          "..####....####....##############......", 2, 0},
      {"spacing jumps",             "..####....####....####..........####..####....####", 3, 0},
      {"nothing",                   "..........", 0, 0},
      {"one run",                   "...####...", 1, 0},
      // clang-format on
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const RunChain chain = longest_regular_chain(runs_of(c.row), RegularityRules());
    EXPECT_EQ(chain.count, c.count);
    EXPECT_EQ(chain.runs.size(), c.count);
    if (c.count > 0) {
      EXPECT_EQ(chain.first, c.first);
    }
  }
  // The chain of the fragment row skips the fragment (run 2) between its members.
  const RunChain skipping =
      longest_regular_chain(runs_of("..####....####..##..####....####......"), RegularityRules());
  EXPECT_EQ(skipping.runs, (std::vector<std::size_t>{0, 1, 3, 4}));
  EXPECT_DOUBLE_EQ(skipping.period, (29.5 - 3.5) / 3.0);
}

// Rows of a 60-row mask: stripes in rows 20 to 44, a few rows of another spacing above them,
// and specks elsewhere.
std::vector<std::vector<RowRun>> rows_of_a_crossing() {
  cv::Mat mask = cv::Mat::zeros(60, 120, CV_8UC1);
  for (int x = 10; x < 110; x += 16) mask(cv::Rect(x, 20, 8, 25)).setTo(255);
  for (int x = 10; x < 110; x += 6) mask(cv::Rect(x, 8, 3, 3)).setTo(255);  // tiles
  mask(cv::Rect(30, 50, 3, 2)).setTo(255);
  std::vector<std::vector<RowRun>> runs;
  for (int y = 0; y < mask.rows; ++y) runs.push_back(row_runs(mask, y, 2));
  return runs;
}

TEST(StripeBand, TheBandIsTheRowsWithMostChainedStripes) {
  const std::optional<RowBand> band = stripe_band(rows_of_a_crossing(), BandRules());
  ASSERT_TRUE(band.has_value());
  EXPECT_EQ(band->top, 20);
  EXPECT_EQ(band->bottom, 45);
  EXPECT_EQ(band->reference_row, 32);  // the middle of the rows of equal chains

  // Rows of one chain each are no band.
  BandRules strict;
  strict.min_rows = 30;
  EXPECT_FALSE(stripe_band(rows_of_a_crossing(), strict).has_value());
  EXPECT_FALSE(stripe_band(std::vector<std::vector<RowRun>>(10), BandRules()).has_value());
}

}  // namespace
}  // namespace cw::measure

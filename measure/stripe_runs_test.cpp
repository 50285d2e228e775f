#include "measure/stripe_runs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "measure/axis_row.h"

namespace cw::measure {
namespace {

// Paints a pattern of 'W' (white) and 'N' (non-white) samples along the axis, one per column from
// the segment's left end.
cv::Mat mask_along(cv::Size size, const AxisSegment& seg, const std::string& pattern) {
  cv::Mat mask = cv::Mat::zeros(size, CV_8UC1);
  const int x0 = std::min(seg.vec1.x, seg.vec2.x);
  for (int i = 0; i < static_cast<int>(pattern.size()); ++i) {
    if (pattern[i] == 'W') mask.at<unsigned char>(axis_y(seg, x0 + i), x0 + i) = 255;
  }
  return mask;
}

// Runs on a horizontal axis at `row`, given as [start, end) column pairs.
std::vector<WhiteRun> horizontal_runs(const std::vector<std::pair<int, int>>& spans, int row) {
  std::vector<WhiteRun> runs;
  for (const auto& [s, e] : spans) {
    runs.push_back(WhiteRun{static_cast<double>(e - s), {(s + e) / 2.0, double(row)}, s, e});
  }
  return runs;
}

TEST(StripeRuns, ScanStartsRunsOnlyAfterTwoNonWhiteSamples) {
  struct Case {
    std::string samples;
    std::vector<std::pair<int, int>> runs;  // [start, end) columns
  };
  const Case cases[] = {
      // The whites at columns 4 and 5 follow a single non-white sample after a run.
      {"NWWNWWNWWN", {{1, 3}, {7, 9}}},
      // Leading whites belong to no run; the final white opens a run that is dropped.
      {"WWNWWNNW", {{3, 5}}},
      {"NWWNNWWN", {{1, 3}, {5, 7}}},
      {"NWNNWN", {{1, 2}, {4, 5}}},
      {"NWWW", {}},
      {"WWWW", {}},
      {"N", {}},
  };
  for (const Case& c : cases) {
    const int n = static_cast<int>(c.samples.size());
    const AxisSegment seg{{0, 0}, {n - 1, 0}};
    const std::vector<WhiteRun> runs = scan_white_runs(mask_along({n, 1}, seg, c.samples), seg);
    ASSERT_EQ(runs.size(), c.runs.size()) << c.samples;
    for (std::size_t i = 0; i < runs.size(); ++i) {
      const auto [s, e] = c.runs[i];
      EXPECT_EQ(runs[i].start_x, s) << c.samples;
      EXPECT_EQ(runs[i].end_x, e) << c.samples;
      EXPECT_EQ(runs[i].length, e - s) << c.samples;
      EXPECT_EQ(runs[i].midpoint, cv::Point2d((s + e) / 2.0, 0.0)) << c.samples;
    }
  }
}

TEST(StripeRuns, RunOnASlantedAxisIsMeasuredBetweenItsAxisSamples) {
  // Rows on this axis: x = 2 -> 0 (8 / 9), x = 6 -> 2 (24 / 9).
  const AxisSegment seg{{0, 0}, {9, 4}};
  const std::vector<WhiteRun> runs = scan_white_runs(mask_along({10, 5}, seg, "NNWWWWNNNN"), seg);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].start_x, 2);
  EXPECT_EQ(runs[0].end_x, 6);
  EXPECT_EQ(runs[0].length, std::sqrt(20.0));
  EXPECT_EQ(runs[0].midpoint, cv::Point2d(4.0, 1.0));
}

TEST(StripeRuns, ScanAcceptsEndsInEitherOrderAndCountsOnly255AsWhite) {
  cv::Mat mask = cv::Mat::zeros(3, 8, CV_8UC1);
  mask(cv::Rect(2, 1, 2, 1)).setTo(255);
  mask(cv::Rect(5, 1, 2, 1)).setTo(254);
  const std::vector<WhiteRun> runs = scan_white_runs(mask, {{7, 1}, {0, 1}});
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].start_x, 2);
  EXPECT_EQ(runs[0].end_x, 4);
}

TEST(StripeRuns, ScanRefusesASegmentOutsideTheMask) {
  const cv::Mat mask = cv::Mat::zeros(5, 5, CV_8UC1);
  EXPECT_THROW(scan_white_runs(mask, {{0, 0}, {5, 0}}), std::out_of_range);
  EXPECT_THROW(scan_white_runs(mask, {{0, 0}, {4, 5}}), std::out_of_range);
  EXPECT_THROW(scan_white_runs(cv::Mat::zeros(5, 5, CV_8UC3), {{0, 0}, {4, 0}}),
               std::invalid_argument);
}

TEST(StripeRuns, LongestFirstKeepsScanOrderAmongEqualLengths) {
  std::vector<WhiteRun> runs;
  const double lengths[] = {5, 8, 8, 3, 8, 5, 8, 8, 3, 5, 8, 8, 5, 5, 8, 3, 8, 8, 5, 8};
  for (double l : lengths) runs.push_back(WhiteRun{l, {}, 0, 0});
  const std::vector<std::size_t> order = longest_first(runs);
  const std::vector<std::size_t> expected = {1,  2, 4, 6, 7,  10, 11, 14, 16, 17,
                                             19, 0, 5, 9, 12, 13, 18, 3,  8,  15};
  EXPECT_EQ(order, expected);
}

TEST(StripeRuns, ReferenceAndMeanWidth) {
  struct Case {
    std::vector<double> sorted;
    double dif_white_line;
    double width_ratio;
    int index_width;
    double candidate;
    double white_width;
  };
  const Case cases[] = {
      // 100 - 60 > 20: the first neighbours within 5 pixels are 60 and 58; the walk stops at 20.
      {{100, 60, 58, 20}, 0.2, 0.5, 1, 60, 59},
      // Two runs far apart: the shorter one.
      {{100, 50}, 0.2, 0.5, 1, 50, 50},
      // Two equal runs: the first.
      {{40, 40}, 0.2, 0.5, 0, 40, 40},
      // Close enough at the top: the longest, and the mean from it.
      {{60, 58, 31, 30}, 0.2, 0.5, 0, 60, (60.0 + 58.0 + 31.0) / 3.0},
      // A length equal to candidate * width_ratio ends the walk.
      {{60, 58, 30}, 0.2, 0.5, 0, 60, 59},
      // Exactly 5 pixels apart counts as close; 5.1 does not and falls back to the second.
      {{100, 60, 40, 35}, 0.2, 0.5, 2, 40, 37.5},
      {{100, 60, 40, 34.9}, 0.2, 0.5, 1, 60, (60.0 + 40.0 + 34.9) / 3.0},
      {{100, 95, 20}, 0.02, 0.5, 1, 95, 95},
      // width_ratio 0 keeps every length from the reference on.
      {{100, 60, 58, 20}, 0.2, 0.0, 1, 60, (60.0 + 58.0 + 20.0) / 3.0},
  };
  for (const Case& c : cases) {
    const ReferenceWidth ref = reference_width(c.sorted, c.dif_white_line);
    EXPECT_EQ(ref.index_width, c.index_width) << c.sorted[0] << " " << c.sorted[1];
    EXPECT_EQ(ref.candidate, c.candidate) << c.sorted[0] << " " << c.sorted[1];
    const std::optional<double> width = mean_width(c.sorted, ref, c.width_ratio);
    ASSERT_TRUE(width.has_value());
    EXPECT_EQ(*width, c.white_width) << c.sorted[0] << " " << c.sorted[1];
  }
}

TEST(StripeRuns, WidthRatioOfOneLeavesTheMeanUndefined) {
  const std::vector<double> sorted = {100, 60, 58, 20};
  const ReferenceWidth ref = reference_width(sorted, 0.2);
  EXPECT_FALSE(mean_width(sorted, ref, 1.0).has_value());
  EXPECT_FALSE(mean_width(sorted, ref, 1.5).has_value());
}

TEST(StripeRuns, EndsComeFromScanOrderNotLength) {
  // Lengths 30, 80, 10, 75 in scan order with a threshold of 40.
  const std::vector<WhiteRun> runs =
      horizontal_runs({{0, 30}, {40, 120}, {130, 140}, {150, 225}}, 7);
  const AxisSegment seg{{0, 7}, {299, 7}};
  const std::optional<CrossingEnds> ends = crossing_ends(runs, 40.0, seg);
  ASSERT_TRUE(ends.has_value());
  EXPECT_EQ(ends->left, cv::Point(40, 7));
  EXPECT_EQ(ends->right, cv::Point(225, 7));
  EXPECT_EQ(runs_longer_than(runs, 40.0), 2);

  // The rows are those of the axis at the end columns.
  const AxisSegment slanted{{0, 0}, {300, 30}};
  const std::optional<CrossingEnds> on_slant = crossing_ends(runs, 40.0, slanted);
  ASSERT_TRUE(on_slant.has_value());
  EXPECT_EQ(on_slant->left, cv::Point(40, 4));
  EXPECT_EQ(on_slant->right, cv::Point(225, 22));

  // A single qualifying run spans the whole crossing.
  const std::optional<CrossingEnds> single = crossing_ends(runs, 79.0, seg);
  ASSERT_TRUE(single.has_value());
  EXPECT_EQ(crosswalk_distance(*single), 80.0);

  // A length equal to the threshold does not qualify.
  EXPECT_FALSE(crossing_ends(runs, 80.0, seg).has_value());
  EXPECT_EQ(runs_longer_than(runs, 80.0), 0);
}

TEST(StripeRuns, DistanceIsEuclidean) {
  EXPECT_EQ(crosswalk_distance({{10, 20}, {13, 24}}), 5.0);
  EXPECT_EQ(crosswalk_distance({{13, 24}, {10, 20}}), 5.0);
}

TEST(StripeRuns, CountRoundsUpByTheExactRemainder) {
  struct Case {
    double dist;
    double width;
    int count;
  };
  const Case cases[] = {
      {590.0, 59.0, 6},  // exactly 5 periods
      {591.0, 59.0, 7},
      {589.0, 59.0, 6},
      {590.0000000000001, 59.0, 7},
      // 590.1 is a hair above 5 x 118.02: the double quotient is exactly 5.0, the remainder not 0.
      {590.1, 59.01, 7},
      // A hair below 5 periods: 5 by rounding up, plus 1.
      {589.9999999999999, 59.0, 6},
      // 620.1 less its remainder 19.56 over 200.18 is 2.9999999999999996 in doubles, though the
      // true quotient is 3: the whole periods must be rounded to the nearest, not cut down.
      {620.1, 100.09, 5},
      {1.0, 1.0, 2},
      {2.0, 1.0, 2},
      {3.0, 1.0, 3},
      {10.0, 2.5, 3},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(stripe_count(c.dist, c.width), c.count) << c.dist << " / " << c.width;
  }
}

// Vertical white bars [start, start + 20) on a 200 x 40 mask, the axis along row 20.
cv::Mat bars(const std::vector<int>& starts, const std::vector<int>& widths) {
  cv::Mat mask = cv::Mat::zeros(40, 200, CV_8UC1);
  for (std::size_t i = 0; i < starts.size(); ++i) {
    mask(cv::Rect(starts[i], 0, widths[i], 40)).setTo(255);
  }
  return mask;
}

TEST(StripeRuns, CountStripesHandsOverTheMeasures) {
  const AxisSegment seg{{0, 20}, {199, 20}};
  const StripeParams p{0.2, 0.5, 0.5};
  const StripeCount sc = count_stripes(bars({20, 60, 100, 140}, {20, 20, 20, 20}), seg, p);
  ASSERT_TRUE(sc.ok());
  const StripeMeasures& m = sc.measures;
  EXPECT_EQ(m.x_min, 0);
  EXPECT_EQ(m.x_max, 199);
  EXPECT_EQ(m.index_width, 0);
  EXPECT_EQ(m.white_width, 20.0);
  EXPECT_EQ(m.left, cv::Point(20, 20));
  EXPECT_EQ(m.right, cv::Point(160, 20));
  EXPECT_EQ(m.crosswalk_dist, 140.0);
  EXPECT_EQ(m.counter, 5);  // 140 / 40 = 3.5 -> 4, plus 1
  EXPECT_EQ(m.y_coordinate, 20);
  EXPECT_EQ(sc.stripes_seen, 4);
  EXPECT_EQ(sc.runs.size(), 4u);
}

TEST(StripeRuns, ReferenceRowComesFromTheFirstOfEqualRuns) {
  // On a 45-degree axis equal column spans give equal lengths but different midpoint rows.
  const AxisSegment seg{{0, 0}, {99, 99}};
  cv::Mat mask = cv::Mat::zeros(100, 100, CV_8UC1);
  for (int start : {20, 50, 80}) {
    for (int x = start; x < start + 10; ++x) mask.at<unsigned char>(x, x) = 255;
  }
  const StripeCount sc = count_stripes(mask, seg, {0.2, 0.5, 0.5});
  ASSERT_TRUE(sc.ok());
  EXPECT_EQ(sc.measures.index_width, 0);
  EXPECT_EQ(sc.measures.y_coordinate, 25);  // midpoint (25, 25) of the first run
  EXPECT_EQ(sc.measures.left, cv::Point(20, 20));
  EXPECT_EQ(sc.measures.right, cv::Point(90, 90));
}

TEST(StripeRuns, CountStripesStopsWithAnError) {
  const AxisSegment seg{{0, 20}, {199, 20}};
  struct Case {
    const char* name;
    cv::Mat mask;
    AxisSegment seg;
    StripeParams params;
    MeasureError error;
  };
  const Case cases[] = {
      {"black mask",
       cv::Mat::zeros(40, 200, CV_8UC1),
       seg,
       {0.2, 0.5, 0.5},
       MeasureError::kFewRuns},
      {"one stripe", bars({20}, {20}), seg, {0.2, 0.5, 0.5}, MeasureError::kFewRuns},
      {"single column",
       bars({20, 60}, {20, 20}),
       {{30, 0}, {30, 39}},
       {0.2, 0.5, 0.5},
       MeasureError::kFewRuns},
      {"width_ratio 1",
       bars({20, 60}, {20, 20}),
       seg,
       {0.2, 0.5, 1.0},
       MeasureError::kUndefinedWidth},
      // Every run equals the threshold 20 x 1.
      {"no stripe", bars({20, 60}, {20, 20}), seg, {0.2, 1.0, 0.5}, MeasureError::kNoStripe},
  };
  for (const Case& c : cases) {
    const StripeCount sc = count_stripes(c.mask, c.seg, c.params);
    ASSERT_FALSE(sc.ok()) << c.name;
    EXPECT_EQ(*sc.error, c.error) << c.name;
    EXPECT_EQ(sc.stripes_seen, 0) << c.name;
  }
}

TEST(StripeRuns, DrawsBlueThenRedEnds) {
  cv::Mat image = cv::Mat::zeros(100, 100, CV_8UC3);
  draw_ends(image, {40, 50}, {55, 50});
  const cv::Vec3b blue(255, 0, 0), red(0, 0, 255), black(0, 0, 0);
  EXPECT_EQ(image.at<cv::Vec3b>(50, 30), blue);
  EXPECT_EQ(image.at<cv::Vec3b>(50, 47), red);  // inside both: red covers blue
  EXPECT_EQ(image.at<cv::Vec3b>(50, 65), red);
  EXPECT_EQ(image.at<cv::Vec3b>(50, 80), black);
  EXPECT_EQ(image.at<cv::Vec3b>(20, 40), black);
}

}  // namespace
}  // namespace cw::measure

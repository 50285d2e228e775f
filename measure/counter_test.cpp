#include "measure/counter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "measure/axis.h"

namespace cw::measure {
namespace {

const CountParams kParams{0.2, 0.5, 0.5, 0.5};

// Full-height white bars 20 pixels wide at the given columns of a 200 x `rows` mask.
cv::Mat bars(const std::vector<int>& starts, int rows = 40) {
  cv::Mat mask = cv::Mat::zeros(rows, 200, CV_8UC1);
  for (int x : starts) mask(cv::Rect(x, 0, 20, rows)).setTo(255);
  return mask;
}

TEST(Counter, CountsAndMeasuresACrossing) {
  const cv::Mat mask = bars({20, 60, 100, 140});
  cv::Mat worn = mask.clone();
  worn(cv::Rect(20, 0, 20, 10)).setTo(0);
  const CounterOutput out = counter(mask, worn, {{0, 20}, {199, 20}}, kParams);
  ASSERT_TRUE(out.result.ok());
  EXPECT_EQ(out.result.cw_num(), 5);
  EXPECT_TRUE(out.result.wear_rate() == WearRate::percent((1.0 - 2920.0 / 3120.0) * 100.0));
  ASSERT_TRUE(out.ends.has_value());
  EXPECT_EQ(out.ends->first, cv::Point(20, 20));
  EXPECT_EQ(out.ends->second, cv::Point(160, 20));
  EXPECT_EQ(out.stripes_seen, 4);
  // What the count and the rate rest on: four runs of 20 pixels, 140 pixels between the ends, a
  // band over rows 0 to 39 and 2920 of the expected 20 * 39 * 4 white pixels.
  const CountEvidence& e = out.evidence;
  ASSERT_EQ(e.runs.size(), 4u);
  EXPECT_EQ(e.runs[1].start_x, 60);
  EXPECT_EQ(e.runs[1].end_x, 80);
  EXPECT_EQ(e.stripe_width, 20.0);
  EXPECT_EQ(e.crossing_length, 140.0);
  EXPECT_EQ(e.reference_row, 20);
  ASSERT_TRUE(e.band.has_value());
  EXPECT_EQ(e.band->white_y_min, 0);
  EXPECT_EQ(e.band->white_y_max, 39);
  EXPECT_EQ(e.expected_white, 3120.0);
  EXPECT_EQ(e.white_count, 2920);
}

TEST(Counter, FollowsTheAxisFoundOnTheMask) {
  const cv::Mat mask = bars({20, 60, 100, 140});
  const std::optional<AxisSegment> seg = PCA(mask);
  ASSERT_TRUE(seg.has_value());
  EXPECT_EQ(seg->vec1, cv::Point(0, 19));
  EXPECT_EQ(seg->vec2, cv::Point(199, 19));
  const CounterOutput out = counter(mask, mask, *seg, kParams);
  ASSERT_TRUE(out.result.ok());
  EXPECT_EQ(out.result.cw_num(), 5);
  EXPECT_TRUE(out.result.wear_rate() == WearRate::percent(0.0));
}

TEST(Counter, ReportsTheMeasurementsOwnOutcomes) {
  struct Case {
    const char* name;
    cv::Mat mask;
    AxisSegment seg;
    CountParams params;
    MeasureError error;
    bool ends;
    int stripes_seen;
    std::size_t runs;  // in the evidence
    bool width;        // the evidence holds a stripe width
  };
  const AxisSegment row20{{0, 20}, {199, 20}};
  const Case cases[] = {
      {"no run", cv::Mat::zeros(40, 200, CV_8UC1), row20, kParams, MeasureError::kFewRuns, false, 0,
       0, false},
      {"one run", bars({20}), row20, kParams, MeasureError::kFewRuns, false, 0, 1, false},
      {"width_ratio 1",
       bars({20, 60}),
       row20,
       {0.2, 0.5, 1.0, 0.5},
       MeasureError::kUndefinedWidth,
       false,
       0,
       2,
       false},
      {"no stripe",
       bars({20, 60}),
       row20,
       {0.2, 1.0, 0.5, 0.5},
       MeasureError::kNoStripe,
       false,
       0,
       2,
       false},
      // A one-row mask leaves no band height; the ends were found before that.
      {"no band",
       bars({20, 60, 100}, 1),
       {{0, 0}, {199, 0}},
       kParams,
       MeasureError::kEmptyBand,
       true,
       3,
       3,
       true},
  };
  for (const Case& c : cases) {
    const CounterOutput out = counter(c.mask, c.mask, c.seg, c.params);
    ASSERT_FALSE(out.result.ok()) << c.name;
    EXPECT_EQ(out.result.error(), c.error) << c.name;
    EXPECT_EQ(out.ends.has_value(), c.ends) << c.name;
    EXPECT_EQ(out.stripes_seen, c.stripes_seen) << c.name;
    EXPECT_EQ(out.evidence.runs.size(), c.runs) << c.name;
    EXPECT_EQ(out.evidence.stripe_width.has_value(), c.width) << c.name;
    EXPECT_FALSE(out.evidence.white_count.has_value()) << c.name;
  }
}

TEST(Counter, RefusesInconsistentInput) {
  const cv::Mat mask = bars({20, 60, 100, 140});
  const AxisSegment seg{{0, 20}, {199, 20}};
  struct Case {
    const char* name;
    cv::Mat closed;
    cv::Mat raw;
    AxisSegment seg;
  };
  const Case cases[] = {
      {"sizes differ", mask, mask.colRange(0, 150).clone(), seg},
      {"raw mask of 3 channels", mask, cv::Mat::zeros(mask.size(), CV_8UC3), seg},
      {"closed mask of 16 bits", cv::Mat::zeros(mask.size(), CV_16UC1), mask, seg},
      {"empty masks", cv::Mat(), cv::Mat(), seg},
      {"end right of the image", mask, mask, {{0, 20}, {200, 20}}},
      {"end below the image", mask, mask, {{0, 40}, {199, 20}}},
      {"negative end", mask, mask, {{-1, 20}, {199, 20}}},
  };
  for (const Case& c : cases) {
    const CounterOutput out = counter(c.closed, c.raw, c.seg, kParams);
    ASSERT_FALSE(out.result.ok()) << c.name;
    EXPECT_EQ(out.result.error(), MeasureError::kInternal) << c.name;
    EXPECT_FALSE(out.ends.has_value()) << c.name;
  }
}

// Arbitrary small masks, end points and settings: the measurement must always come back with a
// result in range or an error outcome (run under the sanitizers, this also checks for undefined
// behaviour).
TEST(Counter, SurvivesArbitrarySmallInput) {
  std::mt19937 rng(12345);
  const auto uniform = [&rng](int lo, int hi) {
    return std::uniform_int_distribution<int>(lo, hi)(rng);
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double settings[] = {-1.0, 0.0, 0.1, 0.2, 0.5, 0.9, 1.0, 2.0, nan};
  const auto setting = [&]() { return settings[uniform(0, 8)]; };
  int successes = 0;
  for (int iter = 0; iter < 3000; ++iter) {
    const cv::Size size(uniform(1, 24), uniform(1, 24));
    cv::Mat closed(size, CV_8UC1), raw(size, CV_8UC1);
    // Half of the masks are noisy vertical bars, so that runs, bands and boxes occur often.
    const bool striped = uniform(0, 1) == 1;
    std::vector<bool> bar(static_cast<std::size_t>(size.width));
    for (std::size_t c = 0; c < bar.size(); ++c) bar[c] = uniform(0, 2) > 0 && (c / 2) % 2 == 0;
    const int white_share = uniform(0, 10);
    for (cv::Mat* m : {&closed, &raw}) {
      for (int r = 0; r < size.height; ++r) {
        for (int c = 0; c < size.width; ++c) {
          const int v = uniform(0, 9);
          const bool white =
              striped ? (bar[static_cast<std::size_t>(c)] != (v == 0)) : v < white_share;
          m->at<unsigned char>(r, c) = white ? 255 : (v == 9 ? uniform(1, 254) : 0);
        }
      }
    }
    const AxisSegment seg{{uniform(0, size.width - 1), uniform(0, size.height - 1)},
                          {uniform(0, size.width - 1), uniform(0, size.height - 1)}};
    const CountParams p{setting(), setting(), setting(), setting()};
    const CounterOutput out = counter(closed, raw, seg, p);
    if (out.result.ok()) {
      ++successes;
      EXPECT_GE(out.result.cw_num(), 2);
      const WearRate& w = out.result.wear_rate();
      if (!w.is_integer_zero()) {
        EXPECT_GE(w.value(), 0.0);
        EXPECT_LE(w.value(), 100.0);
      }
      // The evidence is what the rate was computed from.
      ASSERT_TRUE(out.evidence.white_count && out.evidence.expected_white);
      EXPECT_TRUE(w == wear_rate(*out.evidence.white_count, *out.evidence.expected_white));
    } else {
      EXPECT_NE(out.result.error(), MeasureError::kInternal)
          << size << " " << seg.vec1 << " " << seg.vec2;
    }
    if (out.ends) {
      const cv::Rect image({0, 0}, size);
      EXPECT_TRUE(image.contains(out.ends->first) && image.contains(out.ends->second));
    }
    // The axis of the closed mask must feed the count as well.
    if (const std::optional<AxisSegment> axis = PCA(closed)) {
      const CountResult r = counter(closed, raw, *axis, p).result;
      EXPECT_TRUE(r.ok() || r.error() != MeasureError::kInternal)
          << size << " " << axis->vec1 << " " << axis->vec2;
    }
  }
  RecordProperty("successes", successes);
  EXPECT_GT(successes, 0);
}

}  // namespace
}  // namespace cw::measure

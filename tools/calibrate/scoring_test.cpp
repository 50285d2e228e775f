#include "tools/calibrate/scoring.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "tools/calibrate/test_scenes.h"

namespace cw::calibrate {
namespace {

using measure::CountResult;
using measure::MeasureError;
using measure::WearRate;
using test_support::label;

Measurement measured(int seen, double wear) {
  return Measurement{CountResult::success(seen + 1, WearRate::percent(wear)), seen};
}

TEST(Scoring, AgreementMissesAndWearDifference) {
  struct Case {
    Label label;
    Measurement m;
    bool agrees;
    int miss;
    double wear_diff;  // NaN: no estimate
  };
  const double none = std::nan("");
  const Measurement error{CountResult::failure(MeasureError::kEmptyBand), 6};
  const Measurement zero{CountResult::success(6, WearRate::integer_zero()), 5};
  const Case cases[] = {
      {label(5, 30.0), measured(5, 20.0), true, 0, 10.0},
      {label(5), measured(6, 20.0), false, 1, none},  // a near miss, no wear estimate
      {label(5, 4.0), zero, true, 0, 4.0},            // the integer 0 counts as 0 percent
      {label(12, 0.0), measured(3, 0.0), false, kMissCap, 0.0},  // far off: capped
      {label(3), measured(3 + kMissCap, 0.0), false, kMissCap, none},
      // ERROR never agrees, even when the stripes seen match, and misses worst of all.
      {label(6, 50.0), error, false, kErrorMiss, kUnmeasuredWearPenalty},
  };
  Tally all;
  int n = 0;
  for (const Case& c : cases) {
    Tally t;
    t.add(c.label, c.m);
    EXPECT_EQ(agrees(c.label, c.m), c.agrees) << n;
    EXPECT_EQ(miss(c.label, c.m), c.miss) << n;
    EXPECT_EQ(t.agree, c.agrees ? 1 : 0) << n;
    EXPECT_EQ(t.miss, c.miss) << n;
    EXPECT_EQ(t.wear_photos, std::isnan(c.wear_diff) ? 0 : 1) << n;
    if (!std::isnan(c.wear_diff)) {
      EXPECT_EQ(t.wear_diff, c.wear_diff) << n;
    }
    all.add(t);
    ++n;
  }
  EXPECT_EQ(all.photos, 6);
  EXPECT_EQ(all.agree, 2);
  EXPECT_EQ(all.measured, 5);
  EXPECT_EQ(all.miss, 1 + 2 * kMissCap + kErrorMiss);
  EXPECT_EQ(all.wear_photos, 4);
  EXPECT_EQ(all.wear_diff, 10.0 + 4.0 + 0.0 + kUnmeasuredWearPenalty);
  EXPECT_EQ(mean_wear_diff(all), all.wear_diff / 4);
  EXPECT_TRUE(std::isnan(mean_wear_diff(Tally{})));
}

TEST(Scoring, TheLossWeighsMissesAgainstWear) {
  Tally t;
  t.miss = 9;
  EXPECT_EQ(loss(t), 1.5);  // one and a half photos missed entirely
  t.wear_photos = 3;
  t.wear_diff = 60.0;
  EXPECT_EQ(loss(t), 1.5 + kWearWeight * 0.6);
  // An ERROR photo costs more than any count, and wear never outweighs a whole photo's stripes.
  Tally error, far;
  error.add(label(4, 10.0), Measurement{CountResult::failure(MeasureError::kFewRuns), 0});
  far.add(label(4, 10.0), measured(40, 100.0));
  EXPECT_GT(loss(error), loss(far));
  EXPECT_LT(kWearWeight, 1.0);
}

TEST(Recommendation, TheMarginIsTwoPhotosOrATenth) {
  const std::pair<int, int> cases[] = {{0, 2},  {8, 2},  {12, 2},   {17, 2},   {20, 2},  {21, 3},
                                       {30, 3}, {31, 4}, {100, 10}, {140, 14}, {141, 15}};
  for (const auto& [labelled, margin] : cases)
    EXPECT_EQ(change_margin(labelled), margin) << labelled;
}

TEST(Recommendation, ChangeOnlyWhatCrossValidationSupports) {
  // Every photo with an estimate measured unless `measured_diff` says otherwise.
  auto tally = [](int photos, int agree, int wear_photos, double wear_diff, int miss = 0,
                  int wear_measured = -1, double measured_diff = -1.0) {
    Tally t;
    t.photos = photos;
    t.agree = agree;
    t.miss = miss;
    t.wear_photos = wear_photos;
    t.wear_diff = wear_diff;
    t.wear_measured = wear_measured < 0 ? wear_photos : wear_measured;
    t.wear_measured_diff = measured_diff < 0.0 ? wear_diff : measured_diff;
    return t;
  };
  struct Case {
    const char* what;
    Tally current;
    std::optional<Tally> cv;
    bool searched_is_current;
    Verdict verdict;
    bool by_wear;
    int labels_needed;
  };
  const Case cases[] = {
      {"too few labels", tally(5, 1, 0, 0), std::nullopt, false, Verdict::kKeepTooFewLabels, false,
       3},
      {"seven labels", tally(7, 0, 0, 0), std::nullopt, false, Verdict::kKeepTooFewLabels, false,
       1},
      {"nothing to change", tally(12, 3, 0, 0), tally(12, 9, 0, 0), true, Verdict::kKeepAlreadyBest,
       false, 0},
      {"gain of the margin", tally(12, 3, 0, 0), tally(12, 5, 0, 0), false, Verdict::kChange, false,
       0},
      {"one photo short", tally(12, 3, 0, 0), tally(12, 4, 0, 0), false, Verdict::kKeepNotSupported,
       false, 0},
      {"worse", tally(12, 3, 0, 0), tally(12, 1, 0, 0), false, Verdict::kKeepNotSupported, false,
       0},
      {"a tenth of 30 is 3", tally(30, 10, 0, 0), tally(30, 12, 0, 0), false,
       Verdict::kKeepNotSupported, false, 0},
      {"a tenth of 30, met", tally(30, 10, 0, 0), tally(30, 13, 0, 0), false, Verdict::kChange,
       false, 0},
      {"equal, wear 5 points smaller", tally(12, 4, 10, 200.0), tally(12, 4, 10, 150.0), false,
       Verdict::kChange, true, 0},
      {"equal, wear 4.9 points smaller", tally(12, 4, 10, 200.0), tally(12, 4, 10, 151.0), false,
       Verdict::kKeepNotSupported, false, 0},
      {"one more, wear much smaller", tally(12, 4, 10, 900.0), tally(12, 5, 10, 10.0), false,
       Verdict::kKeepNotSupported, false, 0},
      {"equal, no wear labels", tally(12, 4, 0, 0), tally(12, 4, 0, 0), false,
       Verdict::kKeepNotSupported, false, 0},
      // Two ERRORs (100 points each) measured instead: the mean drops by 10 points, but the
      // photos measured before are measured no better.
      {"equal, wear smaller only by measuring more", tally(12, 4, 10, 300.0, 0, 8, 100.0),
       tally(12, 4, 10, 200.0, 0, 10, 200.0), false, Verdict::kKeepNotSupported, false, 0},
      {"gain of the margin, more misses", tally(12, 3, 0, 0, 30), tally(12, 5, 0, 0, 31), false,
       Verdict::kKeepMoreMisses, false, 0},
      {"gain of the margin, as many misses", tally(12, 3, 0, 0, 30), tally(12, 5, 0, 0, 30), false,
       Verdict::kChange, false, 0},
  };
  for (const Case& c : cases) {
    const Recommendation r = recommend(c.current, c.cv, c.searched_is_current);
    EXPECT_EQ(r.verdict, c.verdict) << c.what;
    EXPECT_EQ(r.change(), c.verdict == Verdict::kChange) << c.what;
    EXPECT_EQ(r.by_wear, c.by_wear) << c.what;
    EXPECT_EQ(r.labels_needed, c.labels_needed) << c.what;
    EXPECT_EQ(r.margin, change_margin(c.current.photos)) << c.what;
  }
}

}  // namespace
}  // namespace cw::calibrate

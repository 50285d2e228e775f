#pragma once
// How far a measurement is from its label, summed over a group of photos: what the search
// minimises and what the report counts.

#include <optional>

#include "measure/count_result.h"
#include "tools/calibrate/labels.h"

namespace cw::calibrate {

// The measurement of one photo under one candidate, as crosswalk computes it.
struct Measurement {
  measure::CountResult result = measure::CountResult::failure(measure::MeasureError::kInternal);
  int stripes_seen = 0;  // runs longer than white_width * standard_white_width along the axis

  bool operator==(const Measurement& o) const;
};

// The penalty, in percentage points, of a labelled wear whose photo gives no measurement: the
// largest difference two rates from 0 to 100 can have.
inline constexpr double kUnmeasuredWearPenalty = 100.0;

// The miss of a measured photo is how many stripes the count is off, up to kMissCap: beyond
// that a count says nothing more about the settings. An ERROR photo misses by kErrorMiss, worse
// than any count. Near misses give the search a slope where exact hits are few and lucky.
inline constexpr int kMissCap = 5;
inline constexpr int kErrorMiss = kMissCap + 1;

// What 100 points of wear difference weigh against one photo missed entirely: wear estimates
// count, but never outweigh the stripes, which are what the headline figure counts.
inline constexpr double kWearWeight = 0.25;

// What one group of photos contributes to a candidate's score.
struct Tally {
  int photos = 0;          // labelled photos
  int agree = 0;           // of them, measured with stripes_seen equal to the label
  int measured = 0;        // of them, not ERROR
  int miss = 0;            // sum over them of the miss (see kMissCap)
  int wear_photos = 0;     // of them, with a wear estimate
  double wear_diff = 0.0;  // sum over those of |measured wear - estimate| (unmeasured: penalty)
  int wear_measured = 0;   // of those, measured
  double wear_measured_diff = 0.0;  // sum over these of |measured wear - estimate|

  void add(const Label& label, const Measurement& m);
  void add(const Tally& t);
  bool operator==(const Tally& o) const;
};

// True when photo and label agree on stripes: the photo is measured (its results line is not
// ERROR) and the number of stripes seen along the axis equals the label. The printed count is
// not compared: on a standard crossing, whose gaps are as wide as its stripes, it is one more
// than the painted stripes.
bool agrees(const Label& label, const Measurement& m);

// The miss of one photo: 0 when it agrees, kErrorMiss when it gives ERROR.
int miss(const Label& label, const Measurement& m);

// The mean wear difference of a tally; NaN when it holds no wear estimate.
double mean_wear_diff(const Tally& t);

// The mean wear difference over the measured photos with an estimate alone; NaN when there are
// none.
double mean_measured_wear_diff(const Tally& t);

// The search's objective, in photos; smaller is better: the misses in units of an ERROR photo
// plus kWearWeight per 100 points of wear difference.
double loss(const Tally& t);

// Below this many labelled photos there is no cross-validation, and so no recommendation to
// change the settings.
inline constexpr int kMinLabelsToTrust = 8;

// The smallest gain in cross-validated agreement, in photos, that justifies changing the
// settings of a survey with `labelled` photos: 2, or a tenth of the photos, whichever is more.
int change_margin(int labelled);

// What the calibration recommends.
enum class Verdict {
  kChange,            // cross-validation supports the searched settings
  kKeepTooFewLabels,  // fewer than kMinLabelsToTrust labels: nothing can be cross-validated
  kKeepAlreadyBest,   // the search chose the current settings themselves
  kKeepNotSupported,  // the cross-validated agreement does not beat the current by the margin
  kKeepMoreMisses,    // settings chosen without a fold miss that fold's labels by more in all
};

struct Recommendation {
  Verdict verdict = Verdict::kKeepTooFewLabels;
  int margin = 0;         // change_margin of the labelled photos
  int labels_needed = 0;  // with too few labels, how many more are needed
  bool by_wear = false;   // a change at equal agreement, for a smaller wear difference

  bool change() const { return verdict == Verdict::kChange; }
};

// The smallest drop of the mean wear difference, in points, that justifies a change when the
// cross-validated agreement only equals the current one.
inline constexpr double kWearMargin = 5.0;

// The rule: change only when `cross_validated` (settings chosen without a fold, scored on it)
// agrees on at least change_margin more photos than `current` does on the same photos, or on as
// many while its mean wear difference is smaller by at least kWearMargin, both with an ERROR
// counted as kUnmeasuredWearPenalty and over the measured photos alone (so that measuring more
// photos is not taken for measuring wear better); and never when its misses sum to more than
// the current settings' misses. `searched_is_current` tells that there is nothing to change.
Recommendation recommend(const Tally& current, const std::optional<Tally>& cross_validated,
                         bool searched_is_current);

}  // namespace cw::calibrate

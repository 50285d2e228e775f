#include "tools/calibrate/scoring.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace cw::calibrate {

bool Measurement::operator==(const Measurement& o) const {
  if (stripes_seen != o.stripes_seen || result.ok() != o.result.ok()) return false;
  if (!result.ok()) return result.error() == o.result.error();
  return result.cw_num() == o.result.cw_num() && result.wear_rate() == o.result.wear_rate();
}

bool agrees(const Label& label, const Measurement& m) {
  return m.result.ok() && m.stripes_seen == label.stripes;
}

int miss(const Label& label, const Measurement& m) {
  if (!m.result.ok()) return kErrorMiss;
  // Both are small counts (stripes_seen is bounded by the photo's width, the label by 999), so
  // the difference cannot overflow.
  const int off = std::abs(m.stripes_seen - label.stripes);
  return off < kMissCap ? off : kMissCap;
}

void Tally::add(const Label& label, const Measurement& m) {
  ++photos;
  if (m.result.ok()) ++measured;
  if (agrees(label, m)) ++agree;
  miss += calibrate::miss(label, m);
  if (label.wear) {
    ++wear_photos;
    if (m.result.ok()) {
      const double d = std::fabs(m.result.wear_rate().value() - *label.wear);
      wear_diff += d;
      ++wear_measured;
      wear_measured_diff += d;
    } else {
      wear_diff += kUnmeasuredWearPenalty;
    }
  }
}

void Tally::add(const Tally& t) {
  photos += t.photos;
  agree += t.agree;
  measured += t.measured;
  miss += t.miss;
  wear_photos += t.wear_photos;
  wear_diff += t.wear_diff;
  wear_measured += t.wear_measured;
  wear_measured_diff += t.wear_measured_diff;
}

bool Tally::operator==(const Tally& o) const {
  return photos == o.photos && agree == o.agree && measured == o.measured && miss == o.miss &&
         wear_photos == o.wear_photos && wear_diff == o.wear_diff &&
         wear_measured == o.wear_measured && wear_measured_diff == o.wear_measured_diff;
}

double mean_wear_diff(const Tally& t) {
  if (t.wear_photos == 0) return std::numeric_limits<double>::quiet_NaN();
  return t.wear_diff / t.wear_photos;
}

double mean_measured_wear_diff(const Tally& t) {
  if (t.wear_measured == 0) return std::numeric_limits<double>::quiet_NaN();
  return t.wear_measured_diff / t.wear_measured;
}

double loss(const Tally& t) {
  return static_cast<double>(t.miss) / kErrorMiss + kWearWeight * (t.wear_diff / 100.0);
}

int change_margin(int labelled) { return std::max(2, (std::max(labelled, 0) + 9) / 10); }

Recommendation recommend(const Tally& current, const std::optional<Tally>& cross_validated,
                         bool searched_is_current) {
  Recommendation r;
  r.margin = change_margin(current.photos);
  if (!cross_validated || current.photos < kMinLabelsToTrust) {
    r.verdict = Verdict::kKeepTooFewLabels;
    r.labels_needed = std::max(0, kMinLabelsToTrust - current.photos);
    return r;
  }
  if (searched_is_current) {
    r.verdict = Verdict::kKeepAlreadyBest;
    return r;
  }
  const int gain = cross_validated->agree - current.agree;
  // Exact hits on a dozen photos come and go by luck; settings that really fit the survey also
  // come nearer the labels on the photos they miss.
  if (cross_validated->miss > current.miss) {
    r.verdict = Verdict::kKeepMoreMisses;
    return r;
  }
  if (gain >= r.margin) {
    r.verdict = Verdict::kChange;
    return r;
  }
  if (gain == 0 && current.wear_photos > 0 && cross_validated->wear_photos > 0 &&
      mean_wear_diff(current) - mean_wear_diff(*cross_validated) >= kWearMargin &&
      current.wear_measured > 0 && cross_validated->wear_measured > 0 &&
      mean_measured_wear_diff(current) - mean_measured_wear_diff(*cross_validated) >= kWearMargin) {
    r.verdict = Verdict::kChange;
    r.by_wear = true;
    return r;
  }
  r.verdict = Verdict::kKeepNotSupported;
  return r;
}

}  // namespace cw::calibrate

#pragma once
// What the stripe count and wear measurement returns for one photo.

#include <string>

namespace cw::measure {

// The wear rate in percent. It is either the integer 0 (the crossing shows more white than
// expected) or a double from 0 to 100; the two print differently ("0" versus "0.0"), so the
// distinction is part of the type and cannot be lost.
class WearRate {
 public:
  static WearRate integer_zero() { return WearRate(true, 0.0); }
  static WearRate percent(double value) { return WearRate(false, value); }

  bool is_integer_zero() const { return integer_zero_; }
  // The double rate; 0.0 for the integer zero.
  double value() const { return value_; }

  bool operator==(const WearRate& o) const {
    return integer_zero_ == o.integer_zero_ && value_ == o.value_;
  }

 private:
  WearRate(bool integer_zero, double value) : integer_zero_(integer_zero), value_(value) {}
  bool integer_zero_;
  double value_;
};

// Why a photo could not be measured. The first three are the measurement's own outcomes
// ("error:1" too few white runs, "error:2" no run long enough to be a stripe, "error:3" a band of
// zero height); the others mark photos the measurement cannot be applied to at all. Every one of
// them is reported by the same "ERROR" results line.
enum class MeasureError {
  kFewRuns,         // "error:1"
  kNoStripe,        // "error:2"
  kEmptyBand,       // "error:3"
  kNoWhitePixel,    // the closed mask is black: the axis is undefined
  kUndefinedWidth,  // width_ratio >= 1: no run enters the mean stripe width
  kNotMeasured,     // nothing was measured: the crossing was not located
  kInternal,        // an unexpected failure while processing the photo
};

// Short text for warnings, e.g. "error:1".
std::string to_string(MeasureError e);

// Either a success (stripe count and wear rate) or an error outcome.
class CountResult {
 public:
  static CountResult success(int cw_num, WearRate wear_rate) {
    return CountResult(cw_num, wear_rate, false, MeasureError::kInternal);
  }
  static CountResult failure(MeasureError error) {
    return CountResult(0, WearRate::integer_zero(), true, error);
  }

  bool ok() const { return !failed_; }
  int cw_num() const { return cw_num_; }               // valid when ok()
  const WearRate& wear_rate() const { return rate_; }  // valid when ok()
  MeasureError error() const { return error_; }        // valid when !ok()

 private:
  CountResult(int n, WearRate r, bool failed, MeasureError e)
      : cw_num_(n), rate_(r), failed_(failed), error_(e) {}
  int cw_num_;
  WearRate rate_;
  bool failed_;
  MeasureError error_;
};

}  // namespace cw::measure

#include "measure/count_result.h"

namespace cw::measure {

std::string to_string(MeasureError e) {
  switch (e) {
    case MeasureError::kFewRuns:
      return "error:1";
    case MeasureError::kNoStripe:
      return "error:2";
    case MeasureError::kEmptyBand:
      return "error:3";
    case MeasureError::kNoWhitePixel:
      return "no white pixel in the closed mask";
    case MeasureError::kUndefinedWidth:
      return "width_ratio of 1 or more leaves the stripe width undefined";
    case MeasureError::kNotMeasured:
      return "not measured: the crossing was not located";
    case MeasureError::kInternal:
      return "internal error";
  }
  return "unknown error";
}

}  // namespace cw::measure

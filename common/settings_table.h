#pragma once
// The seven numeric settings as one table: for each its key in the settings file, its member of
// Settings, the stage group that reads it and the range in which a value makes sense. The reader
// and the writer of settings files, the stages' parameters and the calibration's report rows and
// grid go through it, so that a new setting is one row here, its member in Settings, its
// parameter in its stage group and its tests (which check that every row reaches its group).

#include "common/settings.h"

namespace cw {

// The stage group that reads a setting: the masks (gamma table, colour suppression, closing) or
// the count and the wear along the axis.
enum class StageGroup { kMask, kCount };

// One row. `Value` is double, or int for a setting written as a whole number.
template <typename Value>
struct NumericSetting {
  const char* key;  // in the settings file
  Value Settings::*member;
  StageGroup group;
  double low;   // the sensible range, both ends included: what a survey's settings stay within
  double high;  // and what a calibration's grid may search
};

// Calls visit(row) for each of the seven rows, in the order of the settings file.
template <typename Visit>
void for_each_numeric_setting(Visit&& visit) {
  // The tone table raises each level to the power 1 / gamma.
  visit(NumericSetting<double>{"gamma", &Settings::gamma, StageGroup::kMask, 0.1, 10.0});
  // Dilations, then as many erosions: gaps of up to twice as many pixels close.
  visit(
      NumericSetting<int>{"num_morpho_iter", &Settings::num_morpho_iter, StageGroup::kMask, 1, 20});
  // A saturation level: 255 suppresses nothing.
  visit(NumericSetting<double>{"s_thresh", &Settings::s_thresh, StageGroup::kMask, 0.0, 255.0});
  // The four fractions of the count.
  visit(NumericSetting<double>{"dif_white_line", &Settings::dif_white_line, StageGroup::kCount, 0.0,
                               1.0});
  visit(NumericSetting<double>{"standard_white_width", &Settings::standard_white_width,
                               StageGroup::kCount, 0.0, 1.0});
  visit(
      NumericSetting<double>{"width_ratio", &Settings::width_ratio, StageGroup::kCount, 0.0, 1.0});
  visit(NumericSetting<double>{"standard_white", &Settings::standard_white, StageGroup::kCount, 0.0,
                               1.0});
}

// The number of rows.
inline constexpr int kNumericSettings = 7;

}  // namespace cw

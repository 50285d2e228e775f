#pragma once
// Generated surveys for the calibration tests: one camera, one kind of light and one street's
// clutter per survey, a labelled set as an inspector labels it and a larger set nobody labelled,
// all with their true stripe counts and wear.

#include <cstdint>
#include <vector>

#include <opencv2/core.hpp>

#include "common/named_image.h"
#include "tools/calibrate/labels.h"

namespace cw::calibrate::test_support {

// What the photos of one survey share. Drawn once per survey; each photo varies around it.
struct SurveyStyle {
  // Camera: mounting height and field of view ranges, largest roll, JPEG quality range.
  double camera_height_lo = 1.2, camera_height_hi = 1.6;
  double hfov_lo = 50.0, hfov_hi = 75.0;
  double tilt_max = 6.0;
  int jpeg_lo = 75, jpeg_hi = 95;
  // Light, applied to the rendered photo: a tone curve (above 1 darkens the middle tones, as in
  // dull or underexposed light), a gain per blue, green and red channel (a colour cast), a haze
  // that lifts the blacks towards a grey, and sensor noise (standard deviation in levels).
  double tone = 1.0;
  cv::Vec3d gain{1.0, 1.0, 1.0};
  double haze = 0.0;
  double noise = 0.0;
  double shadow_chance = 0.4;
  // Clutter: cars and signs as the scene draws them, and litter on the road near the crossing:
  // pale scraps that look like paint, coloured scraps and dark stains.
  int cars_max = 3;
  double sign_chance = 0.6;
  double tyre_chance = 0.7;
  int pale_litter_max = 0;
  int coloured_litter_max = 0;
  int stains_max = 0;
};

// The style of survey `seed`: every field drawn from a range wide enough that surveys differ
// in camera, light and clutter. The same seed gives the same style everywhere.
SurveyStyle survey_style(std::uint64_t seed);

// A set of labelled photos: labels[i] names photos[i] and holds its true stripe count and its
// true worn share in percent, rounded to one decimal as an inspector would write it.
struct PhotoSet {
  std::vector<NamedImage> photos;
  std::vector<Label> labels;
};

// One generated survey.
struct GeneratedSurvey {
  SurveyStyle style;
  std::vector<NamedImage> templates;  // three crossings cut from scenes of the same survey
  PhotoSet labelled;
  PhotoSet unlabelled;  // the rest of the survey, with the labels nobody wrote
};

// Survey `seed` with `labelled` and `unlabelled` photos of `size`, rendered on `threads` threads.
// Deterministic for seed, counts and size; the photos pass through JPEG encoding as a camera's
// would.
GeneratedSurvey generated_survey(std::uint64_t seed, int labelled, int unlabelled, cv::Size size,
                                 unsigned threads = 1);

// `labels` with every stripe count replaced by a random one from 3 to 12 and every wear by a
// random percentage from 0 to 50, drawn from `seed`.
std::vector<Label> random_labels(std::vector<Label> labels, std::uint64_t seed);

}  // namespace cw::calibrate::test_support

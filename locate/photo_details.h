#pragma once
// What the run knew about one photo beside its results line: the matches, the window, the axis,
// the runs and counts behind the stripe count and the wear rate, the reason of an ERROR line and
// the second opinion and the count in the whole photo. Written as one line of the details file,
// beside the photo's results line.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "locate/crop_window.h"
#include "locate/locator.h"
#include "measure/axis.h"
#include "measure/count_result.h"
#include "measure/counter.h"
#include "measure/second_opinion/second_opinion.h"
#include "measure/second_opinion/strip_count.h"
#include "measure/second_opinion/whole_photo.h"

namespace cw::locate {

// One template's best match against the photo under the run's measure.
struct TemplateScore {
  double score = 0.0;
  TemplateBox box;
};

struct PhotoDetails {
  // Why the photo has an ERROR line, in words; empty for a measured photo.
  std::string reason;
  // Every template in list order; none for a template that does not fit the photo.
  std::vector<std::optional<TemplateScore>> templates;
  std::optional<std::size_t> best_template;  // the index of the one that gave the window
  std::optional<CropWindow> window;
  std::optional<measure::AxisFit> axis;  // of the closed mask; none without a white pixel
  std::optional<double> white_share;     // of the closed mask's pixels, 0 to 1
  measure::CountEvidence count;          // what the count reached
  std::optional<int> stripes_seen;       // once the stripe width was known
  // Computed for every photo that got as far as its stretched window.
  std::optional<measure::SecondOpinion> second_opinion;
  // Computed for every decoded photo, with or without a window.
  std::optional<measure::WholePhotoCrossing> whole_photo;
  // A second whole-photo count by strips across the bars, for every decoded photo.
  std::optional<measure::StripCount> whole_photo_strips;
  // The second opinion's stages in the whole photo's band window (whole_photo->band_window),
  // for every decoded photo whose search found one.
  std::optional<measure::SecondOpinion> whole_photo_opinion;
};

// The reason of an ERROR line for each way a measurement fails, in words.
std::string error_reason(measure::MeasureError e);

// What one photo's processing gives to its records: the outcome of the measurement, once the
// crossing has been located the crop window, and what the run knew on the way.
struct PhotoOutcome {
  measure::CountResult result = measure::CountResult::failure(measure::MeasureError::kInternal);
  std::optional<CropWindow> window;
  PhotoDetails details;  // what the details line says
};

// The photo's line of the details file: one JSON object ending in "\n", its keys always in the
// same order (docs/details.md lists them). `name` is the base name as the results line begins,
// each byte of it that is not part of well-formed UTF-8 written as U+FFFD (cw::valid_utf8).
// Numbers are written in their shortest form that reads back as the same double, and a number
// that does not apply, or is not finite, is null. Nothing in it depends on time, paths or the
// number of workers.
std::string details_line(const std::string& name, const measure::CountResult& result,
                         const PhotoDetails& details);

}  // namespace cw::locate

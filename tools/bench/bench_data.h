#pragma once
// Generated photos, templates and settings that the benchmarks time the stages on.

#include <opencv2/core.hpp>
#include <optional>
#include <string>
#include <vector>

#include "common/named_image.h"
#include "common/settings.h"
#include "locate/crop_window.h"
#include "measure/axis_segment.h"

namespace cw::bench {

// The photo sizes every stage is timed at, smallest first: 640 x 480, 1920 x 1080, 4000 x 3000.
const std::vector<cv::Size>& bench_sizes();

// Templates available to a stage benchmark; the locating stage is timed with 1 to this many.
inline constexpr int kMaxTemplates = 4;

// Templates of the whole-run benchmarks, as many as a generated workspace has.
inline constexpr int kRunTemplates = 3;

// "1920x1080".
std::string size_label(cv::Size size);

// tools::sample_settings(), the settings of a generated workspace (the crossings of the generated
// scenes are counted under them), with the two flags as given.
Settings bench_settings(bool save_image, bool save_json);

// `count` generated road photos of `size`, each a different scene (the same `first_seed` gives
// the same photos), named "photo_0000" upwards.
std::vector<NamedImage> photo_set(cv::Size size, int count, std::uint64_t first_seed = 1);

// `count` templates cut from scenes of `size` that are not among the photos of photo_set (seeds
// from 1000 upwards), each no larger than 640 x 480 nor than the photo, named "template_0".
std::vector<NamedImage> template_set(cv::Size size, int count);

// One photo and the intermediate images of its processing, so that each stage can be timed on
// the input it really gets.
struct StageInputs {
  NamedImage photo;
  std::vector<NamedImage> templates;  // kMaxTemplates of them
  locate::TemplateBox box;            // best box among all templates
  locate::CropWindow window;
  cv::Mat img_resize;
  cv::Mat gamma_img;
  cv::Mat img_hsv;
  cv::Mat img_gray;                          // the closed mask
  cv::Mat img_original_gray;                 // the Otsu mask before closing
  std::optional<measure::AxisSegment> axis;  // none when the closed mask is black
};

// The inputs for a photo of `size`, made on first use and kept for the whole program.
const StageInputs& stage_inputs(cv::Size size);

}  // namespace cw::bench

#pragma once
// The per-photo stages in three groups, each a pure function of its inputs: locating the crossing
// and stretching its window (once per photo), conditioning the stretched crop into masks and
// finding the axis (once per set of mask settings), and measuring on them (once per set of count
// settings). The run, the calibration and the benchmark all go through these groups.

#include <functional>
#include <opencv2/core.hpp>
#include <optional>
#include <vector>

#include "common/named_image.h"
#include "common/settings.h"
#include "condition/masks.h"
#include "locate/crop_window.h"
#include "locate/locator.h"
#include "measure/axis_segment.h"
#include "measure/count_result.h"
#include "measure/counter.h"

namespace cw::locate {

// The settings that shape the masks.
struct MaskParams {
  double gamma = 1.0;
  double s_thresh = 0.0;
  int num_morpho_iter = 1;

  bool operator==(const MaskParams& o) const {
    return gamma == o.gamma && s_thresh == o.s_thresh && num_morpho_iter == o.num_morpho_iter;
  }
};

// The seven numeric settings, by the stage group that reads them.
struct StageParams {
  MaskParams mask;
  measure::CountParams count;

  bool operator==(const StageParams& o) const { return mask == o.mask && count == o.count; }
  bool operator!=(const StageParams& o) const { return !(*this == o); }
};

// The stage groups' settings, as the settings file gives them.
StageParams stage_params(const Settings& s);

// `base` with its seven numeric settings replaced by `p`; the two flags stay as they are.
Settings with_stage_params(const Settings& base, const StageParams& p);

// Computes the best match of every template against a photo; the run shares this work among its
// idle workers, everyone else matches the templates one after the other.
using TemplateMatcher = std::function<TemplateMatches(
    const cv::Mat& photo, const std::vector<NamedImage>& templates, int method)>;

// The located crossing of one photo.
struct LocatedCrossing {
  std::optional<TemplateBox> box;    // the best template's box; none when no template fits
  std::optional<CropWindow> window;  // set with `box`
  cv::Mat img_resize;                // the window stretched to the photo's size; empty
                                     // when the window is empty
  std::optional<LocateError> failure;
};

// Locating and stretching: every template matched against `photo` (CV_8UC3) with `method`, the
// best box widened into the crop window, and the window stretched to the photo's width and
// height. `match` defaults to match_templates.
LocatedCrossing locate_and_stretch(const cv::Mat& photo, const std::vector<NamedImage>& templates,
                                   int method, const TemplateMatcher& match = {});

// The conditioned crop of one photo under one set of mask settings.
struct MaskedCrop {
  cv::Mat img_hsv;  // gamma-corrected and colour-suppressed stretched crop
  condition::Masks masks;
  std::optional<measure::AxisSegment> axis;  // none when the closed mask has no white pixel
};

// Conditioning: the gamma table, colour suppression, both masks, and the crossing axis of the
// closed mask.
MaskedCrop mask_and_find_axis(const cv::Mat& img_resize, const MaskParams& p);

// Measuring: the stripe count and the wear along the axis. A crop without an axis gives the
// failure kNoWhitePixel.
measure::CounterOutput measure_crop(const MaskedCrop& crop, const measure::CountParams& p);

}  // namespace cw::locate

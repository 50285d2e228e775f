#pragma once
// What the per-photo stages need and hand on: the settings of the three stage groups (locating
// the crossing and stretching its window, once per photo; conditioning the stretched crop into
// masks and finding the axis, once per set of mask settings; measuring on them, once per set of
// count settings), and what each group gives the next. The groups themselves are operations of
// `crosswalk` (locate/crosswalk.h).

#include <cstddef>
#include <functional>
#include <opencv2/core.hpp>
#include <optional>
#include <vector>

#include "common/named_image.h"
#include "common/settings.h"
#include "locate/crop_window.h"
#include "locate/locator.h"
#include "measure/axis.h"
#include "measure/axis_segment.h"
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

// The stage groups' settings, as the settings file gives them: each row of the settings table
// (common/settings_table.h) goes to the group it names.
StageParams stage_params(const Settings& s);

// `base` with its seven numeric settings replaced by `p`; the two flags stay as they are.
Settings with_stage_params(const Settings& base, const StageParams& p);

// Computes the best match of every template against a photo; the run shares this work among its
// idle workers, everyone else matches the templates one after the other.
using TemplateMatcher = std::function<TemplateMatches(
    const cv::Mat& photo, const std::vector<NamedImage>& templates, int method)>;

// The located crossing of one photo.
struct LocatedCrossing {
  TemplateMatches matches;           // every template's best match, in template order
  std::optional<std::size_t> best;   // the index of the best template; none when none fits
  std::optional<TemplateBox> box;    // the best template's box; none when no template fits
  std::optional<CropWindow> window;  // set with `box`
  cv::Mat img_resize;                // the window stretched to the photo's size; empty
                                     // when the window is empty
  std::optional<LocateError> failure;
};

// The conditioned crop of one photo under one set of mask settings.
struct MaskedCrop {
  cv::Mat img_hsv;            // gamma-corrected and colour-suppressed stretched crop
  cv::Mat img_gray;           // the closed mask: the axis, the stripe runs and the paint band
  cv::Mat img_original_gray;  // the Otsu mask before closing: the wear rate
  std::optional<measure::AxisSegment> axis;      // none when the closed mask has no white pixel
  std::optional<measure::PixelMoments> moments;  // of the closed mask's white pixels, with `axis`
};

}  // namespace cw::locate

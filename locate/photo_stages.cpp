#include "locate/photo_stages.h"

#include "condition/colour_suppression.h"
#include "condition/gamma.h"
#include "measure/axis.h"

namespace cw::locate {

StageParams stage_params(const Settings& s) {
  StageParams p;
  p.mask.gamma = s.gamma;
  p.mask.s_thresh = s.s_thresh;
  p.mask.num_morpho_iter = s.num_morpho_iter;
  p.count.dif_white_line = s.dif_white_line;
  p.count.standard_white_width = s.standard_white_width;
  p.count.width_ratio = s.width_ratio;
  p.count.standard_white = s.standard_white;
  return p;
}

Settings with_stage_params(const Settings& base, const StageParams& p) {
  Settings s = base;
  s.gamma = p.mask.gamma;
  s.s_thresh = p.mask.s_thresh;
  s.num_morpho_iter = p.mask.num_morpho_iter;
  s.dif_white_line = p.count.dif_white_line;
  s.standard_white_width = p.count.standard_white_width;
  s.width_ratio = p.count.width_ratio;
  s.standard_white = p.count.standard_white;
  return s;
}

LocatedCrossing locate_and_stretch(const cv::Mat& photo, const std::vector<NamedImage>& templates,
                                   int method, const TemplateMatcher& match) {
  LocatedCrossing out;
  const TemplateMatches matches =
      match ? match(photo, templates, method) : match_templates(photo, templates, method);
  out.box = best_template_box(matches, templates, method);
  if (!out.box) {
    out.failure = LocateError::kNoUsableTemplate;
    return out;
  }
  out.window = crop_window(*out.box, photo.size());
  if (out.window->empty()) {
    out.failure = LocateError::kEmptyWindow;
    return out;
  }
  out.img_resize = stretch_crop(photo, *out.window, photo.size());
  return out;
}

MaskedCrop mask_and_find_axis(const cv::Mat& img_resize, const MaskParams& p) {
  MaskedCrop out;
  const cv::Mat gamma_img = condition::apply_gamma(img_resize, condition::gamma_table(p.gamma));
  out.img_hsv = condition::hsv(gamma_img, p.s_thresh);
  out.masks = condition::make_masks(out.img_hsv, p.num_morpho_iter);
  out.axis = measure::PCA(out.masks.closed);
  return out;
}

measure::CounterOutput measure_crop(const MaskedCrop& crop, const measure::CountParams& p) {
  if (!crop.axis) {
    return measure::CounterOutput{
        measure::CountResult::failure(measure::MeasureError::kNoWhitePixel), std::nullopt, 0};
  }
  return measure::counter(crop.masks.closed, crop.masks.raw, *crop.axis, p);
}

}  // namespace cw::locate

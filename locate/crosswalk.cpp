#include "locate/crosswalk.h"

#include <exception>
#include <opencv2/imgproc.hpp>
#include <stdexcept>

#include "app/image_loader.h"
#include "common/console.h"
#include "common/out_of_memory.h"
#include "condition/colour_suppression.h"
#include "condition/gamma.h"
#include "condition/masks.h"
#include "locate/result_record.h"
#include "measure/axis.h"
#include "measure/stripe_runs.h"

namespace cw::locate {
namespace {

using measure::CountResult;
using measure::MeasureError;

PhotoOutcome failed(MeasureError e, std::optional<CropWindow> window = std::nullopt) {
  return PhotoOutcome{CountResult::failure(e), window};
}

// The measurement's own outcomes need no warning: the results line says ERROR, as it should.
bool needs_warning(const CountResult& result) {
  return !result.ok() && result.error() != MeasureError::kFewRuns &&
         result.error() != MeasureError::kNoStripe && result.error() != MeasureError::kEmptyBand;
}

}  // namespace

crosswalk::crosswalk(const Settings& settings, const app::OutputTree& output)
    : params_(stage_params(settings)),
      save_image_(settings.save_image),
      save_json_(settings.save_json),
      output_(&output) {}

crosswalk::crosswalk(const StageParams& params) : params_(params) {}

const app::OutputTree& crosswalk::output() const {
  if (output_ == nullptr) throw std::logic_error("stages that write nothing were asked to write");
  return *output_;
}

std::vector<NamedImage> crosswalk::image_read(const std::string& folder_path) const {
  return app::image_read(folder_path);
}

void crosswalk::cw_detector(const std::vector<PhotoFile>& targets,
                            const std::vector<NamedImage>& templates, int method, LineSink& lines,
                            const RunOptions& options) const {
  lines.begin();
  run_photos(*this, targets, templates, method, lines, options);
  lines.end();
}

cv::Mat crosswalk::resize(int x, int y, const cv::Mat& image) const {
  cv::Mat out;
  cv::resize(image, out, cv::Size(x, y), 0, 0, cv::INTER_LINEAR);
  return out;
}

cv::Mat crosswalk::gray(const cv::Mat& image) const {
  return condition::close_mask(condition::otsu_mask(image), params_.mask.num_morpho_iter);
}

measure::CounterOutput crosswalk::counter(const cv::Mat& image, const cv::Mat& image_original,
                                          const std::string& filename,
                                          const measure::AxisSegment& vec) const {
  measure::CounterOutput out = measure::counter(image, image_original, vec, params_.count);
  if (out.ends && save_image_) {
    // The folder rule comes before the read-back here, as the drawing order has it.
    output().prepare_stage_folder(app::kStageWidth);
    cv::Mat drawing =
        app::read_stage_image_to_draw_on(output(), app::kStageGray, app::kStageWidth, filename);
    if (!drawing.empty()) {
      measure::draw_ends(drawing, out.ends->first, out.ends->second);
      app::write_stage_image(output(), app::kStageWidth, filename, drawing);
    }
  }
  return out;
}

cv::Mat crosswalk::hsv(const cv::Mat& image) const {
  return condition::hsv(image, params_.mask.s_thresh);
}

std::optional<measure::AxisSegment> crosswalk::PCA(const cv::Mat& image,
                                                   const std::string& filename) const {
  const std::optional<measure::AxisSegment> axis = measure::PCA(image);
  if (axis && save_image_) {
    cv::Mat drawing =
        app::read_stage_image_to_draw_on(output(), app::kStageGray, app::kStagePca, filename);
    if (!drawing.empty()) {
      measure::draw_axis(drawing, *axis);
      app::write_stage_image(output(), app::kStagePca, filename, drawing);
    }
  }
  return axis;
}

LocatedCrossing crosswalk::locate_and_stretch(const NamedImage& photo,
                                              const std::vector<NamedImage>& templates, int method,
                                              const TemplateMatcher& match) const {
  LocatedCrossing out;
  const TemplateMatches matches = match ? match(photo.image, templates, method)
                                        : match_templates(photo.image, templates, method);
  out.box = best_template_box(matches, templates, method);
  if (!out.box) {
    out.failure = LocateError::kNoUsableTemplate;
    return out;
  }
  if (save_image_) {
    // On a copy: the crop is cut from the photo without the box drawn on it.
    cv::Mat detected = photo.image.clone();
    draw_template_box(detected, *out.box);
    app::write_stage_image(output(), app::kStageDetected, photo.name, detected);
  }
  out.window = crop_window(*out.box, photo.image.size());
  if (out.window->empty()) {
    out.failure = LocateError::kEmptyWindow;
    return out;
  }
  out.img_resize = resize(photo.image.cols, photo.image.rows, photo.image(out.window->crop_rect()));
  if (save_image_) {
    app::write_stage_image(output(), app::kStageTransformed, photo.name, out.img_resize);
  }
  return out;
}

MaskedCrop crosswalk::mask_and_find_axis(const std::string& name, const cv::Mat& img_resize) const {
  MaskedCrop out;
  const cv::Mat gamma_img =
      condition::apply_gamma(img_resize, condition::gamma_table(params_.mask.gamma));
  out.img_hsv = hsv(gamma_img);
  out.img_gray = gray(out.img_hsv);
  out.img_original_gray = condition::otsu_mask(out.img_hsv);
  if (save_image_) {
    // Both are on disk before PCA and counter read the grey mask back to draw on it.
    app::write_stage_image(output(), app::kStageHsv, name, out.img_hsv);
    app::write_stage_image(output(), app::kStageGray, name, out.img_gray);
  }
  out.axis = PCA(out.img_gray, name);
  return out;
}

PhotoOutcome crosswalk::process_photo(const NamedImage& photo,
                                      const std::vector<NamedImage>& templates, int method,
                                      const TemplateMatcher& match) const {
  const std::string& name = photo.name;
  std::optional<CropWindow> window;
  try {
    const LocatedCrossing located = locate_and_stretch(photo, templates, method, match);
    window = located.window;
    if (located.failure == LocateError::kNoUsableTemplate) {
      warn(name + ": no template fits inside the photo; it cannot be located");
      return failed(MeasureError::kNotMeasured);
    }
    if (located.failure) {
      warn(name + ": " + to_string(*located.failure));
      return failed(MeasureError::kNotMeasured, window);
    }
    const MaskedCrop masked = mask_and_find_axis(name, located.img_resize);
    if (!masked.axis) {
      warn(name + ": " + measure::to_string(MeasureError::kNoWhitePixel));
      return failed(MeasureError::kNoWhitePixel, window);
    }
    const CountResult result =
        counter(masked.img_gray, masked.img_original_gray, name, *masked.axis).result;
    if (needs_warning(result)) warn(name + ": " + measure::to_string(result.error()));
    return PhotoOutcome{result, window};
  } catch (const std::exception& e) {
    rethrow_if_out_of_memory(e, "processing " + name);
    warn(name + ": cannot be processed: " + e.what());
    return failed(MeasureError::kInternal, window);
  }
}

void crosswalk::record_line(LineSink& lines, const std::string& name,
                            const PhotoOutcome& outcome) const {
  lines.append(results_line(name, outcome.result));
}

void crosswalk::record_outputs(NamedImage& photo, const PhotoOutcome& outcome) const {
  // A photo that could not be located has no window, and so neither outline nor corner file.
  if (!outcome.window) return;
  try {
    if (save_image_) {
      draw_window_outline(photo.image, *outcome.window);
      app::write_stage_image(output(), app::kStageDetectedAfter, photo.name, photo.image);
    }
  } catch (const std::exception& e) {
    rethrow_if_out_of_memory(e, "drawing the window of " + photo.name);
    warn(photo.name + ": cannot draw the window outline: " + e.what());
  }
  if (save_json_) {
    app::write_stage_text(output(), app::kStageJsonAfter, photo.name, ".json",
                          corner_file_text(*outcome.window));
  }
}

}  // namespace cw::locate

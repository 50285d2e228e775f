#include "locate/crosswalk.h"

#include <exception>
#include <opencv2/imgproc.hpp>
#include <stdexcept>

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

// `out` as an ERROR outcome for `e`, its reason `reason` (by default the error's own).
PhotoOutcome failed(PhotoOutcome out, MeasureError e, std::string reason = {}) {
  out.result = CountResult::failure(e);
  out.details.reason = reason.empty() ? error_reason(e) : std::move(reason);
  return out;
}

// Evidence made beside the photo's result, by `make`: whatever goes wrong in making it, the photo
// keeps its result and the evidence says so in its reason. Only OutOfMemory passes through.
template <typename Evidence, typename Make>
Evidence evidence_or_failure(const Make& make, const std::string& what) {
  try {
    return make();
  } catch (const std::exception& e) {
    rethrow_if_out_of_memory(e, what);
    Evidence none;
    none.reason = "an unexpected failure in " + what;
    return none;
  }
}

// The printed count the second opinion weighs its variants against; none for an ERROR line.
std::optional<int> printed_count(const CountResult& result) {
  return result.ok() ? std::optional<int>(result.cw_num()) : std::nullopt;
}

std::vector<std::optional<TemplateScore>> template_scores(
    const TemplateMatches& matches, const std::vector<NamedImage>& templates) {
  std::vector<std::optional<TemplateScore>> out;
  for (std::size_t i = 0; i < matches.size() && i < templates.size(); ++i) {
    if (!matches[i]) {
      out.emplace_back(std::nullopt);
    } else {
      out.emplace_back(
          TemplateScore{matches[i]->score, template_box(*matches[i], templates[i].image)});
    }
  }
  return out;
}

// The measurement's own outcomes need no warning: the results line says ERROR, as it should.
bool needs_warning(const CountResult& result) {
  return !result.ok() && result.error() != MeasureError::kFewRuns &&
         result.error() != MeasureError::kNoStripe && result.error() != MeasureError::kEmptyBand;
}

}  // namespace

crosswalk::crosswalk(const Settings& settings, const StageFiles& output)
    : params_(stage_params(settings)),
      save_image_(settings.save_image),
      save_json_(settings.save_json),
      output_(&output) {}

crosswalk::crosswalk(const StageParams& params) : params_(params) {}

const StageFiles& crosswalk::output() const {
  if (output_ == nullptr) throw std::logic_error("stages that write nothing were asked to write");
  return *output_;
}

std::vector<NamedImage> crosswalk::image_read(const std::string& folder_path) const {
  return output().read_images(folder_path);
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
    output().prepare_stage_folder(kStageWidth);
    cv::Mat drawing = output().read_image_to_draw_on(kStageGray, kStageWidth, filename);
    if (!drawing.empty()) {
      measure::draw_ends(drawing, out.ends->first, out.ends->second);
      output().write_image(kStageWidth, filename, drawing);
    }
  }
  return out;
}

cv::Mat crosswalk::hsv(const cv::Mat& image) const {
  return condition::hsv(image, params_.mask.s_thresh);
}

std::optional<measure::AxisSegment> crosswalk::PCA(const cv::Mat& image,
                                                   const std::string& filename) const {
  const std::optional<measure::AxisFit> fit = fit_axis(image, filename);
  if (!fit) return std::nullopt;
  return fit->segment;
}

std::optional<measure::AxisFit> crosswalk::fit_axis(const cv::Mat& image,
                                                    const std::string& filename) const {
  const std::optional<measure::AxisFit> fit = measure::fit_axis(image);
  if (fit && save_image_) {
    cv::Mat drawing = output().read_image_to_draw_on(kStageGray, kStagePca, filename);
    if (!drawing.empty()) {
      measure::draw_axis(drawing, fit->segment);
      output().write_image(kStagePca, filename, drawing);
    }
  }
  return fit;
}

LocatedCrossing crosswalk::locate_and_stretch(const NamedImage& photo,
                                              const std::vector<NamedImage>& templates, int method,
                                              const TemplateMatcher& match) const {
  LocatedCrossing out;
  const TemplateMatches matches = match ? match(photo.image, templates, method)
                                        : match_templates(photo.image, templates, method);
  out.matches = matches;
  out.best = best_template(matches, method);
  out.box = best_template_box(matches, templates, method);
  if (!out.box) {
    out.failure = LocateError::kNoUsableTemplate;
    return out;
  }
  if (save_image_) {
    // On a copy: the crop is cut from the photo without the box drawn on it.
    cv::Mat detected = photo.image.clone();
    draw_template_box(detected, *out.box);
    output().write_image(kStageDetected, photo.name, detected);
  }
  out.window = crop_window(*out.box, photo.image.size());
  if (out.window->empty()) {
    out.failure = LocateError::kEmptyWindow;
    return out;
  }
  out.img_resize = resize(photo.image.cols, photo.image.rows, photo.image(out.window->crop_rect()));
  if (save_image_) {
    output().write_image(kStageTransformed, photo.name, out.img_resize);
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
    output().write_image(kStageHsv, name, out.img_hsv);
    output().write_image(kStageGray, name, out.img_gray);
  }
  if (const std::optional<measure::AxisFit> fit = fit_axis(out.img_gray, name)) {
    out.axis = fit->segment;
    out.moments = fit->moments;
  }
  return out;
}

PhotoOutcome crosswalk::process_photo(const NamedImage& photo,
                                      const std::vector<NamedImage>& templates, int method,
                                      const TemplateMatcher& match) const {
  return process_photo(photo, templates, method, match, nullptr);
}

PhotoOutcome crosswalk::process_photo(const NamedImage& photo,
                                      const std::vector<NamedImage>& templates, int method,
                                      const TemplateMatcher& match, cv::Mat* stretched) const {
  PhotoOutcome out = measure_photo(photo, templates, method, match, stretched);
  // Every decoded photo, an ERROR line's too: two counts that agree can vouch for a crossing
  // that the printed count missed.
  out.details.whole_photo = whole_photo(photo.image, out.window);
  out.details.whole_photo_strips = whole_photo_strips(photo.image);
  // The second opinion's stages once more, in a window that the whole-photo search found
  // without the templates: a count through a window of its own.
  if (const std::optional<cv::Rect>& rows = out.details.whole_photo->band_window) {
    out.details.whole_photo_opinion = whole_photo_opinion(photo.image, *rows, out.result);
  }
  return out;
}

PhotoOutcome crosswalk::measure_photo(const NamedImage& photo,
                                      const std::vector<NamedImage>& templates, int method,
                                      const TemplateMatcher& match, cv::Mat* stretched) const {
  const std::string& name = photo.name;
  if (stretched != nullptr) stretched->release();
  PhotoOutcome out;
  PhotoDetails& details = out.details;
  try {
    const LocatedCrossing located = locate_and_stretch(photo, templates, method, match);
    out.window = located.window;
    details.templates = template_scores(located.matches, templates);
    details.best_template = located.best;
    details.window = located.window;
    if (located.failure == LocateError::kNoUsableTemplate) {
      warn(name + ": no template fits inside the photo; it cannot be located");
      return failed(std::move(out), MeasureError::kNotMeasured, to_string(*located.failure));
    }
    if (located.failure) {
      warn(name + ": " + to_string(*located.failure));
      return failed(std::move(out), MeasureError::kNotMeasured, to_string(*located.failure));
    }
    if (stretched != nullptr) *stretched = located.img_resize;
    const MaskedCrop masked = mask_and_find_axis(name, located.img_resize);
    if (masked.moments) {
      details.axis = measure::AxisFit{*masked.moments, *masked.axis};
      details.white_share = static_cast<double>(masked.moments->pixels) /
                            static_cast<double>(masked.img_gray.total());
    } else {
      details.white_share = 0.0;
    }
    if (!masked.axis) {
      warn(name + ": " + measure::to_string(MeasureError::kNoWhitePixel));
      out = failed(std::move(out), MeasureError::kNoWhitePixel);
    } else {
      measure::CounterOutput counted =
          counter(masked.img_gray, masked.img_original_gray, name, *masked.axis);
      out.result = counted.result;
      if (counted.evidence.stripe_width) details.stripes_seen = counted.stripes_seen;
      details.count = std::move(counted.evidence);
      if (needs_warning(out.result)) warn(name + ": " + measure::to_string(out.result.error()));
      if (!out.result.ok()) details.reason = error_reason(out.result.error());
    }
    details.second_opinion = second_opinion(located.img_resize, out.result);
    return out;
  } catch (const std::exception& e) {
    rethrow_if_out_of_memory(e, "processing " + name);
    warn(name + ": cannot be processed: " + e.what());
    return failed(std::move(out), MeasureError::kInternal);
  }
}

measure::SecondOpinion crosswalk::second_opinion(const cv::Mat& img_resize,
                                                 const CountResult& result) const {
  return evidence_or_failure<measure::SecondOpinion>(
      [&] { return measure::second_opinion(img_resize, printed_count(result)); },
      "the second count");
}

measure::SecondOpinion crosswalk::whole_photo_opinion(const cv::Mat& photo, const cv::Rect& rows,
                                                      const CountResult& result) const {
  return evidence_or_failure<measure::SecondOpinion>(
      [&] {
        return measure::second_opinion(resize(photo.cols, photo.rows, photo(rows)),
                                       printed_count(result));
      },
      "the second count in the whole photo's band");
}

measure::StripCount crosswalk::whole_photo_strips(const cv::Mat& photo) const {
  return evidence_or_failure<measure::StripCount>([&] { return measure::strip_count(photo); },
                                                  "the count along strips of the photo");
}

measure::WholePhotoCrossing crosswalk::whole_photo(const cv::Mat& photo,
                                                   const std::optional<CropWindow>& window) const {
  return evidence_or_failure<measure::WholePhotoCrossing>(
      [&] {
        return measure::whole_photo_search(
            photo, window ? std::optional<cv::Rect>(window->crop_rect()) : std::nullopt);
      },
      "the count in the whole photo");
}

void crosswalk::record_line(LineSink& lines, const std::string& name,
                            const PhotoOutcome& outcome) const {
  lines.append(PhotoLines{details_line(name, outcome.result, outcome.details),
                          results_line(name, outcome.result)});
}

void crosswalk::record_outputs(NamedImage& photo, const PhotoOutcome& outcome) const {
  // A photo that could not be located has no window, and so neither outline nor corner file.
  if (!outcome.window) return;
  try {
    if (save_image_) {
      draw_window_outline(photo.image, *outcome.window);
      output().write_image(kStageDetectedAfter, photo.name, photo.image);
    }
  } catch (const std::exception& e) {
    rethrow_if_out_of_memory(e, "drawing the window of " + photo.name);
    warn(photo.name + ": cannot draw the window outline: " + e.what());
  }
  if (save_json_) {
    output().write_text(kStageJsonAfter, photo.name, ".json", corner_file_text(*outcome.window));
  }
}

}  // namespace cw::locate

#include "locate/crosswalk.h"

#include <exception>
#include <opencv2/imgproc.hpp>

#include "app/console.h"
#include "app/image_loader.h"
#include "app/stage_files.h"
#include "app/write_failures.h"
#include "common/out_of_memory.h"
#include "condition/colour_suppression.h"
#include "condition/masks.h"
#include "locate/result_record.h"
#include "measure/axis.h"
#include "measure/stripe_runs.h"

namespace cw::locate {
namespace {

using measure::CountResult;
using measure::MeasureError;

// The grey-mask image as written, to draw `stage`'s image on. When it cannot be read back, that
// image is counted with the files that cannot be written: on a full disk this follows every grey
// mask that could not be written.
cv::Mat gray_to_draw_on(const app::OutputTree& output, const std::string& filename,
                        const char* stage) {
  cv::Mat drawing = app::read_stage_image(output, app::kStageGray, filename);
  if (drawing.empty()) {
    app::run_write_failures().failed(
        output.stage_file(stage, filename, ".jpg"),
        "cannot read back " + output.stage_file(app::kStageGray, filename, ".jpg"));
  }
  return drawing;
}

PhotoOutcome failed(MeasureError e, std::optional<CropWindow> window = std::nullopt) {
  return PhotoOutcome{CountResult::failure(e), window};
}

// The results file of the run, appended to and closed for every line.
class ResultsFile : public LineSink {
 public:
  explicit ResultsFile(const app::OutputTree& tree) : tree_(tree) {}
  void append(const std::string& line) override { app::append_results_line(tree_, line); }

 private:
  const app::OutputTree& tree_;
};

}  // namespace

crosswalk::crosswalk(const Settings& settings, const app::OutputTree& output)
    : settings_(settings), params_(stage_params(settings)), output_(output) {}

std::vector<NamedImage> crosswalk::image_read(const std::string& folder_path) const {
  return app::image_read(folder_path);
}

cv::Mat crosswalk::resize(int x, int y, const cv::Mat& image) const {
  cv::Mat out;
  cv::resize(image, out, cv::Size(x, y), 0, 0, cv::INTER_LINEAR);
  return out;
}

cv::Mat crosswalk::gray(const cv::Mat& image) const {
  return condition::gray(image, settings_.num_morpho_iter);
}

cv::Mat crosswalk::hsv(const cv::Mat& image) const {
  return condition::hsv(image, settings_.s_thresh);
}

void crosswalk::draw_axis_image(const std::string& filename,
                                const measure::AxisSegment& axis) const {
  cv::Mat drawing = gray_to_draw_on(output_, filename, app::kStagePca);
  if (drawing.empty()) return;
  measure::draw_axis(drawing, axis);
  app::write_stage_image(output_, app::kStagePca, filename, drawing);
}

void crosswalk::draw_ends_image(const std::string& filename,
                                const std::pair<cv::Point, cv::Point>& ends) const {
  // The folder rule comes before the read-back here, as the drawing order has it.
  output_.prepare_stage_folder(app::kStageWidth);
  cv::Mat drawing = gray_to_draw_on(output_, filename, app::kStageWidth);
  if (drawing.empty()) return;
  measure::draw_ends(drawing, ends.first, ends.second);
  app::write_stage_image(output_, app::kStageWidth, filename, drawing);
}

std::optional<measure::AxisSegment> crosswalk::PCA(const cv::Mat& image,
                                                   const std::string& filename) const {
  const std::optional<measure::AxisSegment> axis = measure::PCA(image);
  if (axis && settings_.save_image) draw_axis_image(filename, *axis);
  return axis;
}

CountResult crosswalk::counter(const cv::Mat& image, const cv::Mat& image_original,
                               const std::string& filename, const measure::AxisSegment& vec) const {
  const measure::CounterOutput out = measure::counter(image, image_original, vec, params_.count);
  if (out.ends && settings_.save_image) draw_ends_image(filename, *out.ends);
  return out.result;
}

PhotoOutcome crosswalk::process_photo(const NamedImage& photo,
                                      const std::vector<NamedImage>& templates, int method,
                                      const TemplateMatcher& match) const {
  const std::string& name = photo.name;
  std::optional<CropWindow> window;
  try {
    const LocatedCrossing located = locate_and_stretch(photo.image, templates, method, match);
    if (!located.box) {
      app::warn(name + ": no template fits inside the photo; it cannot be located");
      return failed(MeasureError::kNotMeasured);
    }
    if (settings_.save_image) {
      cv::Mat detected = photo.image.clone();
      draw_template_box(detected, *located.box);
      app::write_stage_image(output_, app::kStageDetected, name, detected);
    }
    window = located.window;
    if (located.failure) {
      app::warn(name + ": " + to_string(*located.failure));
      return failed(MeasureError::kNotMeasured, window);
    }
    if (settings_.save_image) {
      app::write_stage_image(output_, app::kStageTransformed, name, located.img_resize);
    }
    const MaskedCrop masked = mask_and_find_axis(located.img_resize, params_.mask);
    if (settings_.save_image) {
      app::write_stage_image(output_, app::kStageHsv, name, masked.img_hsv);
      app::write_stage_image(output_, app::kStageGray, name, masked.masks.closed);
    }
    if (!masked.axis) {
      app::warn(name + ": " + measure::to_string(MeasureError::kNoWhitePixel));
      return failed(MeasureError::kNoWhitePixel, window);
    }
    if (settings_.save_image) draw_axis_image(name, *masked.axis);
    const measure::CounterOutput counted = measure_crop(masked, params_.count);
    if (counted.ends && settings_.save_image) draw_ends_image(name, *counted.ends);
    const CountResult& result = counted.result;
    if (!result.ok() && result.error() != MeasureError::kFewRuns &&
        result.error() != MeasureError::kNoStripe && result.error() != MeasureError::kEmptyBand) {
      app::warn(name + ": " + measure::to_string(result.error()));
    }
    return PhotoOutcome{result, window};
  } catch (const app::RunAborted&) {
    throw;
  } catch (const std::exception& e) {
    rethrow_if_out_of_memory(e, "processing " + name);
    app::warn(name + ": cannot be processed: " + e.what());
    return failed(MeasureError::kInternal, window);
  }
}

void crosswalk::record_photo(NamedImage& photo, const PhotoOutcome& outcome) const {
  app::append_results_line(output_, results_line(photo.name, outcome.result));
  record_outputs(photo, outcome);
}

void crosswalk::record_outputs(NamedImage& photo, const PhotoOutcome& outcome) const {
  // A photo that could not be located has no window, and so neither outline nor corner file.
  if (!outcome.window) return;
  try {
    if (settings_.save_image) {
      draw_window_outline(photo.image, *outcome.window);
      app::write_stage_image(output_, app::kStageDetectedAfter, photo.name, photo.image);
    }
  } catch (const std::exception& e) {
    rethrow_if_out_of_memory(e, "drawing the window of " + photo.name);
    app::warn(photo.name + ": cannot draw the window outline: " + e.what());
  }
  if (settings_.save_json) {
    app::write_stage_text(output_, app::kStageJsonAfter, photo.name, ".json",
                          corner_file_text(*outcome.window));
  }
}

void crosswalk::cw_detector(const std::vector<app::PhotoFile>& targets,
                            const std::vector<NamedImage>& templates, int method,
                            const RunOptions& options) const {
  app::empty_results_file(output_);
  ResultsFile results(output_);
  run_photos(*this, targets, templates, method, results, options);
}

}  // namespace cw::locate

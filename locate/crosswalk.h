#pragma once
// The processing stages of the inspection, and cw_detector, which runs them photo by photo.

#include <opencv2/core.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/output_tree.h"
#include "app/photo_check.h"
#include "common/named_image.h"
#include "common/settings.h"
#include "locate/crop_window.h"
#include "locate/photo_stages.h"
#include "locate/runner.h"
#include "measure/axis_segment.h"
#include "measure/count_result.h"
#include "measure/counter.h"

namespace cw::locate {

// What one photo's processing gives to its records: the outcome of the measurement and, once the
// crossing has been located, the crop window.
struct PhotoOutcome {
  measure::CountResult result = measure::CountResult::failure(measure::MeasureError::kInternal);
  std::optional<CropWindow> window;
};

// The stages. The object keeps only read-only references to the run's settings and its output
// tree, so one object serves every photo and several workers at once.
class crosswalk {
 public:
  crosswalk(const Settings& settings, const app::OutputTree& output);

  const Settings& settings() const { return settings_; }
  const app::OutputTree& output() const { return output_; }

  // Decodes every photo of a folder and keeps them (see app::image_read): the templates.
  std::vector<NamedImage> image_read(const std::string& folder_path) const;

  // Empties the results file, then processes the checked photos `targets` and appends their
  // lines to it in listing order (see run_photos). `method` is one of the six cv::TM_* measures.
  // Throws app::RunAborted when the results file cannot be created or written, and OutOfMemory.
  void cw_detector(const std::vector<app::PhotoFile>& targets,
                   const std::vector<NamedImage>& templates, int method,
                   const RunOptions& options = {}) const;

  // `image` scaled to width x and height y with bilinear interpolation.
  cv::Mat resize(int x, int y, const cv::Mat& image) const;

  // The closed mask of a colour-suppressed image.
  cv::Mat gray(const cv::Mat& image) const;

  // Counts the stripes and estimates the wear along the axis; with save_image draws the
  // crossing's ends on the grey-mask image read back from disk.
  measure::CountResult counter(const cv::Mat& image, const cv::Mat& image_original,
                               const std::string& filename, const measure::AxisSegment& vec) const;

  // Colour suppression with the setting s_thresh: the image with its strongly coloured pixels
  // replaced by the mean colour.
  cv::Mat hsv(const cv::Mat& image) const;

  // The crossing axis of the closed mask; std::nullopt when the mask has no white pixel. With
  // save_image draws the axis on the grey-mask image read back from disk.
  std::optional<measure::AxisSegment> PCA(const cv::Mat& image, const std::string& filename) const;

  // Steps of one photo up to its measurement (everything but its records), through the three
  // stage groups, with the diagnostic images in between. `match` computes the template matches
  // (default: one after the other). A failure inside the photo gives its ERROR outcome with a
  // warning; app::RunAborted and OutOfMemory pass through.
  PhotoOutcome process_photo(const NamedImage& photo, const std::vector<NamedImage>& templates,
                             int method, const TemplateMatcher& match = {}) const;

  // The records of one photo, in order: its results line, then with save_image its window
  // outline drawn on `photo`, then with save_json its corner file.
  void record_photo(NamedImage& photo, const PhotoOutcome& outcome) const;

  // The records after the results line: the window outline (drawn on `photo`) and the corner
  // file. A photo without a window has neither.
  void record_outputs(NamedImage& photo, const PhotoOutcome& outcome) const;

 private:
  // With save_image: the axis, and the crossing's ends, drawn on the grey-mask image read back
  // from disk.
  void draw_axis_image(const std::string& filename, const measure::AxisSegment& axis) const;
  void draw_ends_image(const std::string& filename,
                       const std::pair<cv::Point, cv::Point>& ends) const;

  const Settings& settings_;
  const StageParams params_;
  const app::OutputTree& output_;
};

}  // namespace cw::locate

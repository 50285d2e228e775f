#pragma once
// The processing stages of the inspection, the three stage groups they make up for one photo,
// and cw_detector, which runs them photo by photo.

#include <opencv2/core.hpp>
#include <optional>
#include <string>
#include <vector>

#include "common/named_image.h"
#include "common/photo_file.h"
#include "common/settings.h"
#include "locate/crop_window.h"
#include "locate/photo_details.h"
#include "locate/photo_stages.h"
#include "locate/runner.h"
#include "locate/stage_files.h"
#include "measure/axis_segment.h"
#include "measure/count_result.h"
#include "measure/counter.h"

namespace cw::locate {

// The stages under one set of settings. The object holds the seven numeric settings and the two
// flags, and refers to the stage files it writes into; one object serves every photo and several
// workers at once. Each diagnostic image is written by the one operation that makes it, when
// save_image asks for it, in the order of the output tree: the detection image and the stretched
// crop by locate_and_stretch, the colour-suppressed image and the grey mask by
// mask_and_find_axis, the axis by PCA, the crossing's ends by counter, and the window outline
// and the corner file by record_outputs.
class crosswalk : public PhotoSteps {
 public:
  // The stages under `settings`, writing what the flags ask for into `output` (the program's
  // output tree), which must outlive the object.
  crosswalk(const Settings& settings, const StageFiles& output);
  // The stages under `params` alone, writing nothing: the measurement as the calibration
  // compares settings with it.
  explicit crosswalk(const StageParams& params);

  bool save_image() const override { return save_image_; }

  // Decodes every photo of a folder and keeps them (StageFiles::read_images): the templates.
  // Only stages built on stage files can; the others throw std::logic_error.
  std::vector<NamedImage> image_read(const std::string& folder_path) const;

  // Starts `lines` (for the results file: empties it), processes the checked photos `targets`
  // and writes their lines to `lines` in listing order (see run_photos), then ends `lines`.
  // `method` is one of the six cv::TM_* measures. Throws app::RunAborted when a line cannot be
  // written, and OutOfMemory; `lines` is then not ended.
  void cw_detector(const std::vector<PhotoFile>& targets, const std::vector<NamedImage>& templates,
                   int method, LineSink& lines, const RunOptions& options) const;

  // `image` scaled to width x and height y with bilinear interpolation.
  cv::Mat resize(int x, int y, const cv::Mat& image) const;

  // The closed mask of a colour-suppressed image.
  cv::Mat gray(const cv::Mat& image) const;

  // Counts the stripes and estimates the wear along the axis `vec`; with save_image draws the
  // crossing's ends on the grey-mask image of `filename` read back from disk. `image` is the
  // closed mask, `image_original` the raw mask (before closing). Besides the CountResult, what
  // the count saw: the crossing's ends and the stripes it counted.
  measure::CounterOutput counter(const cv::Mat& image, const cv::Mat& image_original,
                                 const std::string& filename,
                                 const measure::AxisSegment& vec) const;

  // Colour suppression with the setting s_thresh: returns the colour-suppressed image (BGR, not
  // HSV, despite the name), its strongly coloured pixels replaced by the mean colour.
  cv::Mat hsv(const cv::Mat& image) const;

  // The crossing axis of the closed mask; std::nullopt when the mask has no white pixel. With
  // save_image draws the axis on the grey-mask image of `filename` read back from disk.
  std::optional<measure::AxisSegment> PCA(const cv::Mat& image, const std::string& filename) const;

  // Locating and stretching: every template matched against `photo` (CV_8UC3) with `method`, the
  // best box widened into the crop window, and the window stretched to the photo's width and
  // height. `match` defaults to match_templates.
  LocatedCrossing locate_and_stretch(const NamedImage& photo,
                                     const std::vector<NamedImage>& templates, int method,
                                     const TemplateMatcher& match = {}) const;

  // Conditioning: the gamma table and colour suppression, both masks, and the crossing axis of
  // the closed mask, for the photo named `name`.
  MaskedCrop mask_and_find_axis(const std::string& name, const cv::Mat& img_resize) const;

  // The three stage groups of one photo, up to its measurement (everything but its records), the
  // second opinion on its stretched window and the count in the whole photo, neither of which
  // ever changes the outcome. A failure inside the photo gives its ERROR outcome with a warning;
  // OutOfMemory passes through.
  PhotoOutcome process_photo(const NamedImage& photo, const std::vector<NamedImage>& templates,
                             int method, const TemplateMatcher& match = {}) const override;
  // The same, leaving the stretched window in `stretched` too (empty when the photo was not
  // located), for a caller that studies it further.
  PhotoOutcome process_photo(const NamedImage& photo, const std::vector<NamedImage>& templates,
                             int method, const TemplateMatcher& match, cv::Mat* stretched) const;

  // The second opinion on a stretched window beside the photo's `result`: it never fails the
  // photo (a failure of its own gives no count and says so); only OutOfMemory passes through.
  measure::SecondOpinion second_opinion(const cv::Mat& img_resize,
                                        const measure::CountResult& result) const;

  // The count of the crossing's bars in the whole `photo` (as decoded, nothing drawn on it) and
  // how many lie inside `window`: it never fails the photo; only OutOfMemory passes through.
  measure::WholePhotoCrossing whole_photo(const cv::Mat& photo,
                                          const std::optional<CropWindow>& window) const;
  // The second whole-photo count, along strips across the bars of the whole `photo`; it never
  // fails the photo either.
  measure::StripCount whole_photo_strips(const cv::Mat& photo) const;
  // The second opinion on the rows `rows` of `photo` (the whole-photo search's band window),
  // stretched to the photo's size as the template window is; it never fails the photo either.
  measure::SecondOpinion whole_photo_opinion(const cv::Mat& photo, const cv::Rect& rows,
                                             const measure::CountResult& result) const;

  // The records of one photo, in their order: first its details line and its results line,
  // written to `lines` as a pair; then, once the lines before it allow, record_outputs.
  void record_line(LineSink& lines, const std::string& name,
                   const PhotoOutcome& outcome) const override;

  // The records after the results line: with save_image the window outline drawn on `photo`,
  // then with save_json the corner file. A photo without a window has neither.
  void record_outputs(NamedImage& photo, const PhotoOutcome& outcome) const override;

 private:
  // process_photo up to the count in the whole photo.
  PhotoOutcome measure_photo(const NamedImage& photo, const std::vector<NamedImage>& templates,
                             int method, const TemplateMatcher& match, cv::Mat* stretched) const;

  const StageFiles& output() const;
  // PCA with the moments the axis was found from.
  std::optional<measure::AxisFit> fit_axis(const cv::Mat& image, const std::string& filename) const;

  const StageParams params_;
  const bool save_image_ = false;
  const bool save_json_ = false;
  const StageFiles* const output_ = nullptr;  // none when nothing is written
};

}  // namespace cw::locate

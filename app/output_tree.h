#pragma once
// The fixed input and output paths, the rule by which a stage folder comes into being, and the
// files of the stage folders. A stage file that cannot be written is counted with the run's
// write failures (app/write_failures.h) and the run goes on: the stage files are diagnostic, the
// results file (app/results_file.h) is what counts.

#include <cstddef>
#include <functional>
#include <opencv2/core.hpp>
#include <set>
#include <string>

namespace cw::app {

// Paths relative to the working folder; each folder path ends in "/".
inline constexpr const char* kTemplateFolderPath = "../input/template/";
inline constexpr const char* kInputFolderPath = "../input/crosswalk/";
inline constexpr const char* kOutputFolderPath = "../output/";
inline constexpr const char* kSettingsPath = "../input/config.json";
inline constexpr const char* kResultsFileName = "results.txt";
// Beside the results file, a line for each of its lines: what the run knew about the photo.
inline constexpr const char* kDetailsFileName = "details.jsonl";
// The program's own record of a run beside its results (app/run_record.h): none of the outputs.
inline constexpr const char* kRunRecordFileName = ".crosswalk-run.json";

// The stage folders under the output root, in the order one photo first writes into them.
inline constexpr const char* kStageDetected = "img_detected";
inline constexpr const char* kStageTransformed = "img_transformed";
inline constexpr const char* kStageHsv = "img_hsv";
inline constexpr const char* kStageGray = "img_gray";
inline constexpr const char* kStagePca = "img_PCA";
inline constexpr const char* kStageWidth = "img_width";
inline constexpr const char* kStageDetectedAfter = "img_detected(after)";
inline constexpr const char* kStageJsonAfter = "json_detected(after)";

// Every stage folder, in the order above.
inline constexpr const char* kStageFolders[] = {kStageDetected,      kStageTransformed, kStageHsv,
                                                kStageGray,          kStagePca,         kStageWidth,
                                                kStageDetectedAfter, kStageJsonAfter};

// The two moments of a stage file's write that a test may want to stop at: its whole content
// in the temporary file, and the file in place.
enum class WriteStep { kTemporaryWritten, kInPlace };
using WriteHook = std::function<void(const std::string& path, WriteStep step)>;

// The output root and the files under it. The root itself is never created.
class OutputTree {
 public:
  // `root` ends in "/", e.g. "../output/".
  explicit OutputTree(std::string root = kOutputFolderPath) : root_(std::move(root)) {}

  const std::string& root() const { return root_; }
  std::string results_file() const { return root_ + kResultsFileName; }
  std::string details_file() const { return root_ + kDetailsFileName; }
  std::string run_record_file() const { return root_ + kRunRecordFileName; }

  // "<root><stage>/<base_name><extension>", e.g. "../output/img_gray/road_12.jpg".
  std::string stage_file(const char* stage, const std::string& base_name,
                         const char* extension) const;

  // Applied before every write into a stage folder: when nothing at all exists at the folder's
  // path, that one folder level is created. An existing folder is reused; anything else standing
  // there is left alone, so the write that follows fails and is reported by the writer.
  // Returns true when a folder stands at the path afterwards.
  bool prepare_stage_folder(const char* stage) const;

  // A step injected by tests: called with the final path after each step of every stage file's
  // write that succeeds.
  void set_write_hook(WriteHook hook) { hook_ = std::move(hook); }
  void wrote(const std::string& path, WriteStep step) const {
    if (hook_) hook_(path, step);
  }

 private:
  std::string root_;
  WriteHook hook_;
};

// Every stage file is written to a temporary name beside it (cw::temporary_path) and renamed into
// place, so that a run killed part way never leaves a part of a file where a whole one belongs;
// a resume removes the temporary files such a run leaves (remove_stage_temporaries). Stage files
// are not flushed to disk one by one: the run record's checkpoints flush them together.

// Applies the folder rule to `stage`, then writes `image` as "<stage>/<base_name>.jpg" (JPEG at
// OpenCV's default quality, the encoder chosen by the extension, which the temporary name keeps
// too). False when it cannot; the failure is counted.
bool write_stage_image(const OutputTree& tree, const char* stage, const std::string& base_name,
                       const cv::Mat& image);

// Reads "<stage>/<base_name>.jpg" back as a 3-channel colour image; empty when it cannot.
cv::Mat read_stage_image(const OutputTree& tree, const char* stage, const std::string& base_name);

// The image "<from_stage>/<base_name>.jpg" as written, to draw the image of `for_stage` on. When
// it cannot be read back, the image of `for_stage` is counted with the files that cannot be
// written: on a full disk this follows every image that could not be written before it.
cv::Mat read_stage_image_to_draw_on(const OutputTree& tree, const char* from_stage,
                                    const char* for_stage, const std::string& base_name);

// Applies the folder rule to `stage`, then creates or replaces "<stage>/<base_name><extension>"
// holding exactly `text`. False when it cannot; the failure is counted.
bool write_stage_text(const OutputTree& tree, const char* stage, const std::string& base_name,
                      const char* extension, const std::string& text);

// Removes the temporary files that writes of stage files of the photos named `base_names` left in
// the stage folders of `tree` (a killed run leaves them); no other file is touched, so that runs
// of other photos writing into the same folders (a survey's other shards) are left alone. Returns
// how many were removed.
std::size_t remove_stage_temporaries(const OutputTree& tree,
                                     const std::set<std::string>& base_names);

}  // namespace cw::app

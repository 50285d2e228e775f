#pragma once
// The fixed input and output paths, and the rule by which a stage folder comes into being.

#include <string>

namespace cw::app {

// Paths relative to the working folder; each folder path ends in "/".
inline constexpr const char* kTemplateFolderPath = "../input/template/";
inline constexpr const char* kInputFolderPath = "../input/crosswalk/";
inline constexpr const char* kOutputFolderPath = "../output/";
inline constexpr const char* kSettingsPath = "../input/config.json";
inline constexpr const char* kResultsFileName = "results.txt";

// The stage folders under the output root, in the order one photo first writes into them.
inline constexpr const char* kStageDetected = "img_detected";
inline constexpr const char* kStageTransformed = "img_transformed";
inline constexpr const char* kStageHsv = "img_hsv";
inline constexpr const char* kStageGray = "img_gray";
inline constexpr const char* kStagePca = "img_PCA";
inline constexpr const char* kStageWidth = "img_width";
inline constexpr const char* kStageDetectedAfter = "img_detected(after)";
inline constexpr const char* kStageJsonAfter = "json_detected(after)";

// The output root and the files under it. The root itself is never created.
class OutputTree {
 public:
  // `root` ends in "/", e.g. "../output/".
  explicit OutputTree(std::string root = kOutputFolderPath) : root_(std::move(root)) {}

  const std::string& root() const { return root_; }
  std::string results_file() const { return root_ + kResultsFileName; }

  // "<root><stage>/<base_name><extension>", e.g. "../output/img_gray/road_12.jpg".
  std::string stage_file(const char* stage, const std::string& base_name,
                         const char* extension) const;

  // Applied before every write into a stage folder: when nothing at all exists at the folder's
  // path, that one folder level is created. An existing folder is reused; anything else standing
  // there is left alone, so the write that follows fails and is reported by the writer.
  // Returns true when a folder stands at the path afterwards.
  bool prepare_stage_folder(const char* stage) const;

 private:
  std::string root_;
};

}  // namespace cw::app

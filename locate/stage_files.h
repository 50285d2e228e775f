#pragma once
// What the stages need from the disk, as an interface of their own: the stage folders they write
// their diagnostic images and corner files into, an earlier stage's image read back to draw on,
// and the template images of a folder. The program's output tree (app::OutputTree) implements it;
// tests implement it on a folder of their own.

#include <functional>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

#include "common/named_image.h"

namespace cw::locate {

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

// The files of the stages. Every operation may be called from several workers at once. A file
// that cannot be written or read back is the implementation's to report (the program counts it
// with the run's write failures); the stages go on without it.
class StageFiles {
 public:
  virtual ~StageFiles() = default;

  // Makes sure the folder of `stage` can be written into; true when a folder stands there.
  virtual bool prepare_stage_folder(const char* stage) const = 0;
  // Writes `image` as "<stage>/<base_name>.jpg"; false when it cannot.
  virtual bool write_image(const char* stage, const std::string& base_name,
                           const cv::Mat& image) const = 0;
  // The image "<from_stage>/<base_name>.jpg" as written, as a 3-channel colour image, to draw the
  // image of `for_stage` on; empty when it cannot be read back.
  virtual cv::Mat read_image_to_draw_on(const char* from_stage, const char* for_stage,
                                        const std::string& base_name) const = 0;
  // Creates or replaces "<stage>/<base_name><extension>" holding exactly `text`; false when it
  // cannot.
  virtual bool write_text(const char* stage, const std::string& base_name, const char* extension,
                          const std::string& text) const = 0;
  // Decodes every photo of `folder_path` as an 8-bit, 3-channel image: the templates.
  virtual std::vector<NamedImage> read_images(const std::string& folder_path) const = 0;

 protected:
  StageFiles() = default;
  StageFiles(const StageFiles&) = default;
  StageFiles& operator=(const StageFiles&) = default;
};

}  // namespace cw::locate

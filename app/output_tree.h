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
#include <vector>

#include "common/named_image.h"
#include "locate/stage_files.h"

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

// The stage folders, their order and the steps of a stage file's write are the stages' own
// (locate/stage_files.h); the output tree is where they are.
using locate::kStageDetected;
using locate::kStageDetectedAfter;
using locate::kStageFolders;
using locate::kStageGray;
using locate::kStageHsv;
using locate::kStageJsonAfter;
using locate::kStagePca;
using locate::kStageTransformed;
using locate::kStageWidth;
using locate::WriteHook;
using locate::WriteStep;

// The output root and the files under it, and the files of the stages under it. The root itself
// is never created.
class OutputTree : public locate::StageFiles {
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
  bool prepare_stage_folder(const char* stage) const override;

  // The stages' files, as the functions below write and read them; the templates as
  // image_read (app/image_loader.h) decodes them.
  bool write_image(const char* stage, const std::string& base_name,
                   const cv::Mat& image) const override;
  cv::Mat read_image_to_draw_on(const char* from_stage, const char* for_stage,
                                const std::string& base_name) const override;
  bool write_text(const char* stage, const std::string& base_name, const char* extension,
                  const std::string& text) const override;
  std::vector<NamedImage> read_images(const std::string& folder_path) const override;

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

#pragma once
// One row of the page and the CSV table: a results line with what the run wrote beside it.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/output_tree.h"
#include "tools/report/details_lines.h"
#include "tools/report/photo_position.h"
#include "tools/report/priority_areas.h"
#include "tools/report/results_lines.h"
#include "tools/report/review_flags.h"
#include "tools/report/run_inputs.h"
#include "tools/report/verified_result.h"

namespace cw::tools {

// A stage whose image is shown in each row as a thumbnail.
struct ThumbStage {
  const char* folder;   // stage folder under the output root, e.g. "img_PCA"
  const char* caption;  // what the image shows
  int max_side;         // the thumbnail fits a square of this many pixels
};
inline constexpr std::array<ThumbStage, 3> kThumbStages = {{
    {app::kStageDetectedAfter, "photo with window", 320},
    {app::kStagePca, "mask and axis", 160},
    {app::kStageWidth, "crossing ends", 160},
}};
// Stages whose full-size images are only linked from each row.
inline constexpr std::array<const char*, 4> kLinkedStages = {
    {app::kStageDetected, app::kStageTransformed, app::kStageHsv, app::kStageGray}};

// Page-relative URL of a thumbnail, "thumbs/<folder>/<name>.jpg", each segment percent-encoded.
std::string thumbnail_url(std::string_view folder, std::string_view name);
// Page-relative URL of a full-size stage image, "../<folder>/<name>.jpg", encoded likewise.
std::string stage_image_url(std::string_view folder, std::string_view name);

// What became of one stage image of a row.
struct Thumbnail {
  enum class State {
    kMissing,     // no stage image on disk
    kUnreadable,  // the stage image could not be decoded
    kNotWritten,  // the thumbnail could not be written
    kReady,       // the thumbnail is at thumbnail_url(folder, name)
  };
  State state = State::kMissing;
  int width = 0;  // thumbnail size in pixels (kReady)
  int height = 0;
  int source_width = 0;  // the stage image's size in pixels (kReady)
  int source_height = 0;
};

// One row of the page and of the CSV table.
struct ReportRow {
  ResultRecord record;
  enum class CornerState { kMissing, kUnreadable, kReady };
  CornerState corner_state = CornerState::kMissing;
  WindowCorners corners;                              // valid when kReady
  std::array<Thumbnail, kThumbStages.size()> thumbs;  // in the order of kThumbStages
  std::vector<std::string> linked_stages;             // folders of kLinkedStages whose image exists

  // The photo the line was made from.
  std::optional<PhotoPosition> position;  // from its Exif block
  std::string position_problem;           // why there is no position (for the page)
  int photo_height = 0;                   // upright height from its file header; 0 when unknown
  std::optional<PhotoEvidence> evidence;  // from its details line, when it has one
  ReviewFlags flags{};
  VerifiedResult verified;                // of its counts (verify)
  int wear_class = 0;                     // of a measured result's printed wear; 0 for no class
  std::optional<PriorityMatch> priority;  // the priority feature it is near, with a layer
};

// The reason of a result that no flag marks and no independent count confirms.
inline constexpr const char* kUnconfirmedReason = "no independent count confirms it";

// A result to check by eye: a results line that has no verified result. A flagged result that is
// verified is not sent to be checked (its flags still show); an unreadable line is no result.
bool check_by_eye(const ReportRow& row);
// Why a row is to be checked: the reasons of its raised flags, joined by "; ", or
// kUnconfirmedReason when no flag is raised; empty for a row that is not to be checked.
std::string check_reasons(const ReportRow& row);

}  // namespace cw::tools

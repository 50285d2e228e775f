#pragma once
// Writes a complete sample workspace: generated photos, templates, settings and their truth.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/settings.h"
#include "tools/generate/hard_scenes.h"
#include "tools/generate/scene.h"
#include "tools/generate/survey_route.h"

namespace cw::tools {

// File at the workspace root that marks the tree as generated, so that a later run may
// replace it.
inline constexpr const char* kWorkspaceMarker = ".crosswalk_generate";

// Makes `root` ready for a generated workspace: an empty or missing folder, or one that holds an
// earlier generated workspace (photos or a video drive), whose generated entries are removed
// whichever kind it was. Then creates input/crosswalk, input/template, output, run and `extra`.
// Throws std::runtime_error when `root` is a file or holds anything else.
void prepare_workspace_root(const std::string& root, const std::vector<std::string>& extra = {});

// Number of templates every workspace gets.
inline constexpr int kWorkspaceTemplates = 3;

// The settings that suit the generated scenes, which every sample workspace gets, both flags on.
// gamma 1.5 lifts the dark asphalt and shadowed paint before Otsu; s_thresh 80 keeps asphalt,
// paint and grey kerbs (saturation below about 40) and catches the cars, signs, sky and grass
// (about 90 and up); two closing steps bridge scratches and small erased spots (5 px each) but
// never the gap between two bars (at least about 20 px here).
Settings sample_settings();

struct WorkspacePhoto {
  SceneTruth truth;
  cv::Size size;                 // width and height of the photo
  cv::Rect crossing_box;         // where the bars are, in photo pixels
  SurveyFix fix;                 // position and times written into the photo's Exif block
  bool clutter = false;          // the road around the crossing is strewn with pale chippings
  std::optional<HardKind> kind;  // the hard case the photo shows, if any
};

// What sets a workspace apart from the plain survey of its seed.
struct WorkspaceOptions {
  // Above 0: a later survey of the same crossings, this many days on: more wear, positions
  // moved by a few metres, times this much later. 1 to 3650.
  int later_survey_days = 0;
  // Share of the photos, in percent, whose road carries pale chippings that a paint mask takes
  // for paint. 0 to 100; the other photos are those of the plain survey.
  int clutter_percent = 0;
  // Share of the photos, in percent, that show one of `hard_kinds` (all kinds when empty), each
  // photo's kind drawn in turn. 0 to 100; the other photos are those of the plain survey, and
  // the templates stay those of the plain survey.
  int hard_percent = 0;
  std::vector<HardKind> hard_kinds;
};

struct WorkspaceReport {
  std::vector<WorkspacePhoto> photos;  // in file-name order
  std::vector<std::string> files;      // every file written, in writing order, as full paths
};

// Writes under root (created if missing):
//   input/config.json       the nine settings
//   input/crosswalk/*.JPG   photo_count photos, IMG_0001.JPG upwards, each with its Exif block of
//                           position and times (gps_exif.h) along survey_route()
//   input/template/*.JPG    kWorkspaceTemplates crossings cut from other scenes, each no larger
//                           than the smallest photo
//   input/labels.csv        name,stripes,wear (wear = worn fraction in percent)
//   output/, run/           empty folders; crosswalk is started in run/
//   truth.csv               name,stripes,stripe_width_px,band_height_px,worn_fraction, and with
//                           hard photos also kind (a hard kind's name or "plain"),
//                           stripes_in_photo and stripes_partly_in_photo
//   .crosswalk_generate     the marker
// The same seed and count give byte-identical files. Throws std::invalid_argument for a
// photo_count outside 1 to 10000, and std::runtime_error when root is a file, when root is a
// non-empty folder without the marker, or when a write fails. A folder with the marker is a
// previous workspace: its input/, output/, run/, truth.csv and marker are removed first and
// anything else in it is left alone. on_file, if set, is called after each file is written.
WorkspaceReport write_workspace(const std::string& root, std::uint64_t seed, int photo_count,
                                const std::function<void(const std::string&)>& on_file = {});
// The same with options; default options give exactly the workspace above. Throws
// std::invalid_argument for options outside their ranges.
WorkspaceReport write_workspace(const std::string& root, std::uint64_t seed, int photo_count,
                                const WorkspaceOptions& options,
                                const std::function<void(const std::string&)>& on_file = {});

}  // namespace cw::tools

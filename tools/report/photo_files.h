#pragma once
// What the run wrote beside a results line: its corner file and stage images, and the
// thumbnails made from them.

#include <functional>
#include <string>
#include <vector>

#include "tools/report/report_rows.h"

namespace cw::tools {

using Warn = std::function<void(const std::string&)>;

// Everything on disk that belongs to one base name.
struct PhotoFiles {
  ReportRow::CornerState corner_state = ReportRow::CornerState::kMissing;
  WindowCorners corners;
  std::array<Thumbnail, kThumbStages.size()> thumbs;
  std::vector<std::string> linked_stages;
};

// Reads the corner file, writes the thumbnails (each through a temporary file and a rename) and
// notes which linked stage images exist. Problems are reported through `warn`.
PhotoFiles collect_photo_files(const std::string& name, const Warn& warn);

}  // namespace cw::tools

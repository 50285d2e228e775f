#pragma once
// Where crosswalk_report writes: a folder of its own in the run's output tree. Everything it
// reads lies where the run put it (app/output_tree.h).

#include <string>

#include "app/output_tree.h"

namespace cw::tools {

// "../output/report/": the page, the CSV table, the GeoJSON file and the thumbnails.
inline const std::string kReportFolder = std::string(app::kOutputFolderPath) + "report/";

}  // namespace cw::tools

#pragma once
// The inspector's checks by eye as labels, for a season without a labels file: the checks that
// give a count of painted bars label their photos with it, and with no wear.

#include <string>

#include "tools/calibrate/labels.h"
#include "tools/report/checks_file.h"
#include "tools/report/report_paths.h"

namespace cw::calibrate {

// "../output/report/checks.csv", which crosswalk_review writes beside the report.
inline const std::string kChecksPath = tools::kReportFolder + tools::kChecksFileName;

// One label for each check whose count is 1 or more, at the check's line; each bad line of the
// file is a problem, as a malformed row of a labels file is.
LabelSheet labels_from_checks(const tools::ChecksReading& reading);

}  // namespace cw::calibrate

#pragma once
// The CSV table of a run.

#include <string>
#include <vector>

#include "tools/report/report_rows.h"

namespace cw::tools {

// The CSV table, one row per results line in file order, with the header
// name,stripes,wear_percent,status,x_min,y_min,x_max,y_max; UTF-8, CR LF line ends. Cells that
// do not apply (the numbers of an ERROR line, corners without a corner file) are empty.
std::string build_csv(const std::vector<ReportRow>& rows);

}  // namespace cw::tools

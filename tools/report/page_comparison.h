#pragma once
// The page's section on the change since an earlier survey.

#include <string>
#include <vector>

#include "tools/report/report_rows.h"
#include "tools/report/survey_comparison.h"

namespace cw::tools {

// The pairs, largest wear increase first (one <tr data-pair="N"> per pair, N the row's results
// line), then the ambiguous crossings and the unpaired crossings of either survey.
void append_comparison_section(std::string& out, const std::vector<ReportRow>& rows,
                               const SurveyComparison& comparison);

}  // namespace cw::tools

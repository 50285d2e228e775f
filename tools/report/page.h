#pragma once
// The review page of a run.

#include <string>
#include <vector>

#include "tools/report/repaint_list.h"
#include "tools/report/report_rows.h"
#include "tools/report/run_inputs.h"
#include "tools/report/survey_comparison.h"

namespace cw::tools {

// The self-contained review page: no network access, no external scripts, styles or fonts.
// `rows` in results-file order. Every row is a <tr data-row="<line number>"> element, present in
// the markup itself, so the page shows all rows without script.
// The flagged measured results stand in a section "Check by eye" of their own, before the
// unflagged ones; with a comparison, a section on the change since the earlier survey follows;
// with a repaint plan, the repaint list and its two further parts come last.
std::string build_page(const std::vector<ReportRow>& rows, const SettingsView& settings,
                       const SurveyComparison* comparison = nullptr,
                       const RepaintPlan* repaint = nullptr);

}  // namespace cw::tools

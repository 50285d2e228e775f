#pragma once
// The repaint list on the review page, and as a page of its own to print.

#include <string>
#include <vector>

#include "tools/report/repaint_list.h"
#include "tools/report/report_rows.h"
#include "tools/report/survey_comparison.h"

namespace cw::tools {

// Three sections of the review page: "Repaint list" (one <tr data-repaint="RANK"> per row of
// repaint.csv, in its order), "Soon" (one <tr data-soon="LINE"> per crossing; needs a
// comparison) and "Check before ordering" (one <tr data-check-first="LINE"> per crossing, with
// its reasons). `comparison` is the one the plan was made with.
void append_repaint_sections(std::string& out, const std::vector<ReportRow>& rows,
                             const RepaintPlan& plan, const SurveyComparison* comparison);

// repaint.html: the list to print, one crossing per table row (<tr data-repaint="RANK">) with
// its photo's thumbnail, name, position, wear, class, priority area and change a year. No row
// is split across pages, the table's head is repeated on every page, and the page has neither
// script nor buttons.
std::string build_repaint_page(const std::vector<ReportRow>& rows, const RepaintPlan& plan);

// One sentence on what the list holds and in what order, for both pages.
std::string repaint_rule_text(const RepaintPlan& plan);
// "1 under 25%, 2 25 to under 50%, ..." for the classes the plan was made with.
std::string wear_classes_text(const WearClasses& classes);

}  // namespace cw::tools

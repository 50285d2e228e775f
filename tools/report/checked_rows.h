#pragma once
// The inspector's checks by eye in the report: which row each one belongs to, how it decides
// whether a crossing may go on a work order, and how the tables, the page and the review server
// show it.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tools/report/checks_file.h"
#include "tools/report/report_rows.h"
#include "tools/report/wear_classes.h"

namespace cw::tools {

// "../output/report/checks.csv": written by crosswalk_review only; the report reads it.
std::string checks_path();
// "../output/report/review.json": what the review server needs of the report that its tables do
// not hold, the wear classes and the stage folders the page shows or links.
std::string review_settings_path();

// The checks of checks.csv, when it exists; each bad line is named through `warn`, and is left
// for the inspector to mend. A file that cannot be read is warned about and holds no check.
std::vector<Check> read_checks_for_report(const std::function<void(const std::string&)>& warn);

// Gives each row that is no unreadable line the check of its name.
void attach_checks(std::vector<ReportRow>& rows, const std::vector<Check>& checks);

// What the check says about a work order: true for "repaint", false for "sound" and "no
// crossing", nullopt for "cannot tell" and for a row without a check (the measurements decide).
std::optional<bool> check_decides(const ReportRow& row);
// A crossing the inspector saw needs repainting.
bool checked_repaint(const ReportRow& row);

// ",<checked_verdict>,<checked_stripes>,<checked_wear_class>": the last cells of a results.csv
// row, empty where the row has no check or the check gives no figure.
std::string checked_csv_cells(const ReportRow& row);
inline constexpr const char* kCheckedColumns =
    ",checked_verdict,checked_stripes,checked_wear_class";

// The check in the row's review cell, beside the tool's figures; empty without a check.
std::string checked_html(const ReportRow& row);

// The wear and the class of a crossing on the repaint list: the measured ones as printed; for a
// crossing checked "repaint" whose line is an ERROR line no wear, and the inspector's class (0
// for none).
std::string list_wear_text(const ReportRow& row);
int list_class(const ReportRow& row);

// The review server's settings: the classes, as "classes" (their count) and "class_ranges", and
// "stage_folders".
std::string build_review_settings(const WearClasses& classes);

}  // namespace cw::tools

#pragma once
// The rows of the page's tables: one per results line, with its images, figures, position and
// review flags.

#include <cstddef>
#include <string>
#include <string_view>

#include "tools/report/report_rows.h"

namespace cw::tools {

// Text of a name or message made safe to show in the page.
std::string shown(std::string_view text);

// The head of a table of photo rows; `group` becomes its data-group attribute.
void append_table_head(std::string& out, const char* group);

// One photo row: <tr data-row="N" id="row-N" ...>, flagged rows with data-flagged="1".
// `order` is its place in the page's default order; `eager` loads its images at once.
void append_photo_row(std::string& out, const ReportRow& row, std::size_t order, bool eager);

// One row of a line that could not be read, with its raw text.
void append_unreadable_row(std::string& out, const ReportRow& row, std::size_t order);

}  // namespace cw::tools

#pragma once
// Small helpers shared by the report's tests.

#include <cstddef>
#include <string>
#include <vector>

#include "tests/support/test_files.h"
#include "tools/report/report_rows.h"

namespace cw::tools::report_test {

// One row per line of `results_text`, with nothing found on disk.
inline std::vector<ReportRow> rows_of(const std::string& results_text) {
  std::vector<ReportRow> rows;
  for (const ResultRecord& r : parse_results_text(results_text)) {
    ReportRow row;
    row.record = r;
    rows.push_back(row);
  }
  return rows;
}

using test_support::count_of;

}  // namespace cw::tools::report_test

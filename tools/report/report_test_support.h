#pragma once
// Small helpers shared by the report's tests.

#include <cstddef>
#include <string>
#include <vector>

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

// Non-overlapping occurrences of `needle` in `haystack`.
inline std::size_t count_of(const std::string& haystack, const std::string& needle) {
  std::size_t n = 0;
  for (std::size_t at = haystack.find(needle); at != std::string::npos;
       at = haystack.find(needle, at + needle.size())) {
    ++n;
  }
  return n;
}

}  // namespace cw::tools::report_test

#pragma once
// Small helpers shared by the report's tests.

#include <cstddef>
#include <optional>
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

// Gives `row` a verified result of `painted` bars, as a whole-photo count agreeing with its
// printed count would, with `wear_percent` as its verified wear (none when not given).
inline void mark_verified(ReportRow& row, std::optional<double> wear_percent = std::nullopt,
                          int painted = 5) {
  row.verified.stripes = painted;
  row.verified.by = {CountSource::kPrinted, CountSource::kWholePhoto};
  row.verified.wear_percent = wear_percent;
}

using test_support::count_of;

}  // namespace cw::tools::report_test

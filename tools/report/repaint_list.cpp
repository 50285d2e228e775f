#include "tools/report/repaint_list.h"

#include <algorithm>
#include <cmath>

#include "tools/report/csv_table.h"

namespace cw::tools {

bool trusted_for_work_order(const ReportRow& row) {
  return row.record.status != RecordStatus::kUnreadable && row.verified.verified();
}

std::optional<double> list_wear(const ReportRow& row) {
  if (row.verified.wear_percent) return row.verified.wear_percent;
  std::optional<double> highest;
  if (row.record.status == RecordStatus::kOk) highest = row.record.wear_percent;
  const std::string second = second_wear_text(row);
  if (!second.empty()) {
    const double v = std::stod(second);
    if (!highest || v > *highest) highest = v;
  }
  return highest;
}

bool ranks_before(const RepaintRank& a, const RepaintRank& b) {
  if (a.in_priority_area != b.in_priority_area) return a.in_priority_area;
  if (a.wear_percent != b.wear_percent) return a.wear_percent > b.wear_percent;
  return a.line < b.line;
}

RepaintRank rank_of(const ReportRow& row) {
  return RepaintRank{row.priority.has_value(), list_wear(row).value_or(0.0),
                     row.record.line_number};
}

double projected_wear(double wear_percent, double wear_change) {
  return std::round((wear_percent + wear_change) * 100.0) / 100.0;
}

std::optional<double> change_per_year(const RowChange& change) {
  if (!change.wear_change || !change.days || !(*change.days > 0.0)) return std::nullopt;
  return *change.wear_change / *change.days * kDaysPerYear;
}

bool reaches_threshold_soon(double wear_percent, const RowChange& change,
                            double threshold_percent) {
  if (!change.wear_change || !(*change.wear_change > 0.0)) return false;
  if (change.days && !(*change.days > 0.0)) return false;
  return wear_percent < threshold_percent &&
         projected_wear(wear_percent, *change.wear_change) >= threshold_percent;
}

RepaintPlan plan_repaint(const std::vector<ReportRow>& rows, const SurveyComparison* comparison,
                         const RepaintOptions& options) {
  RepaintPlan plan;
  plan.options = options;
  plan.compared = comparison != nullptr;
  const double threshold = options.threshold_percent;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const ReportRow& row = rows[i];
    const std::optional<double> wear = list_wear(row);
    if (row.record.status == RecordStatus::kUnreadable || !wear) continue;
    RepaintEntry entry;
    entry.row = i;
    entry.wear_percent = *wear;
    entry.wear_text = row.verified.wear_percent ? verified_wear_text(row.verified)
                      : row.record.status == RecordStatus::kOk && row.record.wear_percent >= *wear
                          ? row.record.wear_text
                          : second_wear_text(row);
    entry.wear_class = wear_class_of(*wear, options.classes);
    const RowChange* change = comparison != nullptr ? &comparison->rows[i] : nullptr;
    if (change != nullptr) entry.change_per_year = change_per_year(*change);
    const bool reached = *wear >= threshold;
    if (!trusted_for_work_order(row) || !row.verified.wear_percent) {
      if (reached) plan.check_first.push_back(entry);
    } else if (reached) {
      plan.list.push_back(entry);
    } else if (change != nullptr && reaches_threshold_soon(*wear, *change, threshold)) {
      entry.projected_wear = projected_wear(*wear, *change->wear_change);
      plan.soon.push_back(entry);
    }
  }
  const auto by_rank = [&](const RepaintEntry& a, const RepaintEntry& b) {
    return ranks_before(rank_of(rows[a.row]), rank_of(rows[b.row]));
  };
  for (std::vector<RepaintEntry>* part : {&plan.list, &plan.soon, &plan.check_first}) {
    std::stable_sort(part->begin(), part->end(), by_rank);
  }
  return plan;
}

}  // namespace cw::tools

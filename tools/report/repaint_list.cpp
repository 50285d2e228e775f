#include "tools/report/repaint_list.h"

#include <algorithm>
#include <cmath>

#include "tools/report/checked_rows.h"
#include "tools/report/csv_table.h"

namespace cw::tools {

bool trusted_for_work_order(const ReportRow& row) {
  // What the inspector saw on the photo outweighs the measurements, either way.
  if (const std::optional<bool> by_eye = check_decides(row)) return *by_eye;
  return row.record.status != RecordStatus::kUnreadable && row.verified.verified();
}

std::optional<ListWear> list_wear(const ReportRow& row) {
  if (row.verified.wear_percent) {
    return ListWear{*row.verified.wear_percent, verified_wear_text(row.verified)};
  }
  std::optional<ListWear> highest;
  if (row.record.status == RecordStatus::kOk) {
    highest = ListWear{row.record.wear_percent, row.record.wear_text};
  }
  // The second estimate as shown, so that the list compares the number it prints.
  const std::string second = second_wear_text(row);
  if (!second.empty()) {
    const double v = std::stod(second);
    if (!highest || v > highest->percent) highest = ListWear{v, second};
  }
  return highest;
}

bool ranks_before(const RepaintRank& a, const RepaintRank& b) {
  if (a.in_priority_area != b.in_priority_area) return a.in_priority_area;
  if (a.checked_by_eye != b.checked_by_eye) return a.checked_by_eye;
  if (a.checked_by_eye) return a.line < b.line;
  if (a.wear_percent != b.wear_percent) return a.wear_percent > b.wear_percent;
  return a.line < b.line;
}

RepaintRank rank_of(const ReportRow& row) {
  const std::optional<ListWear> wear = list_wear(row);
  return RepaintRank{row.priority.has_value(), wear ? wear->percent : 0.0, row.record.line_number,
                     checked_repaint(row)};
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
    // A crossing checked "repaint" goes on the list whatever its measurements, an ERROR line's
    // too; one the check clears leaves the list and its doubtful part alike.
    const bool by_eye = checked_repaint(row);
    const std::optional<ListWear> wear = list_wear(row);
    if (row.record.status == RecordStatus::kUnreadable || (!wear && !by_eye)) continue;
    RepaintEntry entry;
    entry.row = i;
    if (by_eye && !row.verified.wear_percent) {
      // Without a verified wear, a crossing checked "repaint" shows its measurement as printed;
      // an ERROR line shows no wear, and the inspector's class when the check gives one.
      const bool measured = row.record.status == RecordStatus::kOk;
      entry.wear_percent = measured ? row.record.wear_percent : 0.0;
      entry.wear_text = list_wear_text(row);
      entry.wear_class = list_class(row);
    } else {
      entry.wear_percent = wear->percent;
      entry.wear_text = wear->text;
      entry.wear_class = wear_class_of(wear->percent, options.classes);
    }
    const RowChange* change = comparison != nullptr ? &comparison->rows[i] : nullptr;
    if (change != nullptr) entry.change_per_year = change_per_year(*change);
    const bool reached = by_eye || wear->percent >= threshold;
    if (!trusted_for_work_order(row) || (!by_eye && !row.verified.wear_percent)) {
      if (reached && !check_decides(row)) plan.check_first.push_back(entry);
    } else if (reached) {
      plan.list.push_back(entry);
    } else if (change != nullptr && reaches_threshold_soon(wear->percent, *change, threshold)) {
      entry.projected_wear = projected_wear(wear->percent, *change->wear_change);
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

#include "tools/report/summary.h"

#include <algorithm>

#include "common/numeric.h"

namespace cw::tools {

int wear_bin(double wear_percent) {
  if (!(wear_percent > 0.0)) return 0;  // also keeps a NaN out of the cast below
  if (wear_percent >= 90.0) return 9;
  return cw::truncate_to_int(wear_percent / 10.0);
}

Summary summarize(const std::vector<ResultRecord>& records) {
  Summary s;
  for (const ResultRecord& r : records) {
    ++s.photos;
    switch (r.status) {
      case RecordStatus::kOk:
        ++s.measured;
        ++s.wear_histogram[static_cast<std::size_t>(wear_bin(r.wear_percent))];
        break;
      case RecordStatus::kError:
        ++s.errors;
        break;
      case RecordStatus::kUnreadable:
        ++s.unreadable;
        break;
    }
  }
  return s;
}

std::vector<std::size_t> default_order(const std::vector<ResultRecord>& records) {
  std::vector<std::size_t> order(records.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  const auto group = [](RecordStatus s) {
    return s == RecordStatus::kOk ? 0 : (s == RecordStatus::kError ? 1 : 2);
  };
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    const ResultRecord& ra = records[a];
    const ResultRecord& rb = records[b];
    if (group(ra.status) != group(rb.status)) return group(ra.status) < group(rb.status);
    if (ra.status == RecordStatus::kOk) return ra.wear_percent > rb.wear_percent;
    return false;
  });
  return order;
}

}  // namespace cw::tools

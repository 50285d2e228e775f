#pragma once
// Figures and the default row order for the page.

#include <array>
#include <cstddef>
#include <vector>

#include "tools/report/results_lines.h"

namespace cw::tools {

// Figures for the top of the page.
struct Summary {
  int photos = 0;  // every results line
  int measured = 0;
  int errors = 0;
  int unreadable = 0;
  std::array<int, 10> wear_histogram{};  // measured photos per 10-point bin of wear rate
};
// The histogram bin of a wear rate: 0 for [0, 10), ..., 8 for [80, 90), 9 for 90 and above.
int wear_bin(double wear_percent);
Summary summarize(const std::vector<ResultRecord>& records);

// The page's default row order as indices into `records`: measured lines first, worst (highest)
// wear first; then the ERROR lines; then the unreadable lines. Ties keep the file order.
std::vector<std::size_t> default_order(const std::vector<ResultRecord>& records);

}  // namespace cw::tools

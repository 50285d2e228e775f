#include "tools/calibrate/checked_labels.h"

namespace cw::calibrate {

LabelSheet labels_from_checks(const tools::ChecksReading& reading) {
  LabelSheet sheet;
  for (const tools::Check& c : reading.checks) {
    if (!c.stripes || *c.stripes < 1) continue;
    Label l;
    l.name = c.name;
    l.stripes = *c.stripes;
    l.line = c.line;
    sheet.labels.push_back(std::move(l));
  }
  for (const tools::BadLine& b : reading.bad_lines) sheet.problems.push_back({b.line, b.what});
  return sheet;
}

}  // namespace cw::calibrate

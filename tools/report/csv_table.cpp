#include "tools/report/csv_table.h"

#include "tools/report/text_encoding.h"

namespace cw::tools {

namespace {

void append_int(std::string& out, long long v) { out += std::to_string(v); }

}  // namespace

std::string build_csv(const std::vector<ReportRow>& rows) {
  std::string out = "name,stripes,wear_percent,status,x_min,y_min,x_max,y_max\r\n";
  for (const ReportRow& row : rows) {
    const ResultRecord& r = row.record;
    out += csv_field(r.name);
    out += ',';
    out += csv_field(r.stripes_text);
    out += ',';
    out += csv_field(r.wear_text);
    out += ',';
    out += status_text(r.status);
    if (row.corner_state == ReportRow::CornerState::kReady) {
      for (const std::int64_t v :
           {row.corners.x_min, row.corners.y_min, row.corners.x_max, row.corners.y_max}) {
        out += ',';
        append_int(out, v);
      }
    } else {
      out += ",,,,";
    }
    out += "\r\n";
  }
  return out;
}

}  // namespace cw::tools

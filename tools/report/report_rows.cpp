#include "tools/report/report_rows.h"

#include "tools/report/text_encoding.h"

namespace cw::tools {

std::string thumbnail_url(std::string_view folder, std::string_view name) {
  return "thumbs/" + url_encode_segment(folder) + "/" +
         url_encode_segment(std::string(name) + ".jpg");
}

std::string stage_image_url(std::string_view folder, std::string_view name) {
  return "../" + url_encode_segment(folder) + "/" + url_encode_segment(std::string(name) + ".jpg");
}

bool check_by_eye(const ReportRow& row) {
  return row.record.status != RecordStatus::kUnreadable && !row.verified.verified();
}

std::string check_reasons(const ReportRow& row) {
  if (!check_by_eye(row)) return {};
  const std::string reasons = raised_reasons(row.flags);
  return reasons.empty() ? std::string(kUnconfirmedReason) : reasons;
}

}  // namespace cw::tools

#include "tools/report/checked_rows.h"

#include <map>
#include <nlohmann/json.hpp>

#include "common/file_writes.h"
#include "tools/report/report_paths.h"
#include "tools/report/text_encoding.h"

namespace cw::tools {

std::string checks_path() { return kReportFolder + kChecksFileName; }
std::string review_settings_path() { return kReportFolder + "review.json"; }

std::vector<Check> read_checks_for_report(const std::function<void(const std::string&)>& warn) {
  std::optional<std::string> text;
  try {
    text = read_file(checks_path());
  } catch (const FileError& e) {
    warn(std::string(e.what()) + "; the report shows no check by eye");
    return {};
  }
  if (!text) return {};
  ChecksReading reading = parse_checks(*text);
  for (const BadLine& b : reading.bad_lines) {
    warn(checks_path() + " line " + std::to_string(b.line) + " " + b.what +
         "; the line is left out until it is mended");
  }
  return std::move(reading.checks);
}

void attach_checks(std::vector<ReportRow>& rows, const std::vector<Check>& checks) {
  std::map<std::string, const Check*> by_name;
  for (const Check& c : checks) by_name[c.name] = &c;
  for (ReportRow& row : rows) {
    if (row.record.status == RecordStatus::kUnreadable) continue;
    const auto it = by_name.find(row.record.name);
    if (it != by_name.end()) row.checked = *it->second;
  }
}

std::optional<bool> check_decides(const ReportRow& row) {
  if (!row.checked) return std::nullopt;
  switch (row.checked->verdict) {
    case Verdict::kRepaint:
      return true;
    case Verdict::kSound:
    case Verdict::kNoCrossing:
      return false;
    case Verdict::kCannotTell:
      break;
  }
  return std::nullopt;
}

bool checked_repaint(const ReportRow& row) {
  return row.checked && row.checked->verdict == Verdict::kRepaint;
}

std::string checked_csv_cells(const ReportRow& row) {
  if (!row.checked) return ",,,";
  const Check& c = *row.checked;
  std::string out = ',' + csv_field(verdict_text(c.verdict)) + ',';
  if (c.stripes) out += std::to_string(*c.stripes);
  out += ',';
  if (c.wear_class) out += std::to_string(*c.wear_class);
  return out;
}

std::string checked_html(const ReportRow& row) {
  if (!row.checked) return {};
  const Check& c = *row.checked;
  std::string out = "<div class=\"eye\" data-checked=\"" + html_escape(verdict_text(c.verdict)) +
                    "\">checked by eye: <b>" + html_escape(verdict_text(c.verdict)) + "</b>";
  if (c.stripes) out += ", " + std::to_string(*c.stripes) + " bars";
  if (c.wear_class) out += ", class " + std::to_string(*c.wear_class);
  if (!c.note.empty()) out += " &ndash; " + html_escape(displayable_text(c.note));
  return out + "</div>";
}

std::string list_wear_text(const ReportRow& row) {
  return row.record.status == RecordStatus::kOk ? row.record.wear_text : std::string();
}

int list_class(const ReportRow& row) {
  if (row.wear_class > 0) return row.wear_class;
  if (row.checked && row.checked->wear_class) return *row.checked->wear_class;
  return 0;
}

std::string build_review_settings(const WearClasses& classes) {
  nlohmann::ordered_json doc;
  const int count = static_cast<int>(classes.bounds.size()) + 1;
  doc["classes"] = count;
  nlohmann::ordered_json ranges = nlohmann::ordered_json::array();
  for (int n = 1; n <= count; ++n) ranges.push_back(wear_class_range(n, classes));
  doc["class_ranges"] = std::move(ranges);
  nlohmann::ordered_json folders = nlohmann::ordered_json::array();
  for (const ThumbStage& s : kThumbStages) folders.push_back(s.folder);
  for (const char* f : kLinkedStages) folders.push_back(f);
  doc["stage_folders"] = std::move(folders);
  return doc.dump(1) + "\n";
}

}  // namespace cw::tools

#include "tools/report/row_photos.h"

#include <map>
#include <optional>

#include "app/output_tree.h"
#include "app/photo_header.h"

namespace cw::tools {

namespace {

// What one photo file says; read once per file however many lines name it.
struct PhotoFacts {
  PositionReading reading;
  int height = 0;
};

}  // namespace

void attach_photos(std::vector<ReportRow>& rows, const PhotoIndex& photos, const Warn& warn) {
  if (!photos.folder_exists()) {
    bool any = false;
    for (ReportRow& row : rows) {
      if (row.record.status == RecordStatus::kUnreadable) continue;
      row.position_problem = std::string("no folder ") + app::kInputFolderPath;
      any = true;
    }
    if (any) warn(std::string("no folder ") + app::kInputFolderPath + "; no photo has a position");
    return;
  }
  std::map<std::string, PhotoFacts> by_file;
  for (ReportRow& row : rows) {
    const ResultRecord& r = row.record;
    if (r.status == RecordStatus::kUnreadable) continue;
    const std::string where = "line " + std::to_string(r.line_number) + " (" + r.name + "): ";
    const std::vector<std::string>& files = photos.files_named(r.name);
    if (files.empty()) {
      row.position_problem = std::string("no photo of this name in ") + app::kInputFolderPath;
      warn(where + row.position_problem + "; no position");
      continue;
    }
    if (files.size() > 1) {
      std::string list;
      for (const std::string& f : files) list += (list.empty() ? "" : ", ") + f;
      row.position_problem = "several photos carry this name (" + list + ")";
      warn(where + row.position_problem + "; no position for any of them");
      continue;
    }
    auto it = by_file.find(files[0]);
    if (it == by_file.end()) {
      const std::string path = photos.path_of(files[0]);
      PhotoFacts facts;
      facts.reading = read_photo_position(path);
      const std::optional<cw::app::JpegHeader> header = cw::app::read_jpeg_header(path);
      if (header) facts.height = header->upright_height();
      it = by_file.emplace(files[0], std::move(facts)).first;
    }
    row.photo_height = it->second.height;
    row.position = it->second.reading.position;
    if (!row.position) {
      row.position_problem = it->second.reading.problem;
      warn(where + files[0] + ": no position: " + row.position_problem);
    }
  }
}

}  // namespace cw::tools

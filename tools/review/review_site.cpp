#include "tools/review/review_site.h"

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <system_error>

#include "common/file_writes.h"
#include "tools/report/csv_reader.h"

namespace cw::review {

namespace fs = std::filesystem;

namespace {

// `folder`/`name` when the folder lists such a regular file that stays inside it.
std::optional<std::string> listed_file(const std::string& folder, const std::string& name) {
  if (name.empty() || name.front() == '.') return std::nullopt;
  std::error_code ec;
  const fs::path root = fs::canonical(folder, ec);
  if (ec) return std::nullopt;
  const fs::path entry = fs::path(folder) / name;
  if (!fs::exists(fs::symlink_status(entry, ec))) return std::nullopt;
  const fs::path real = fs::canonical(entry, ec);
  if (ec || !fs::is_regular_file(real, ec)) return std::nullopt;
  const fs::path rel = real.lexically_relative(root);
  if (rel.empty() || *rel.begin() == ".." || rel.is_absolute()) return std::nullopt;
  return entry.string();
}

bool is_stage_folder(const ReviewSettings& settings, const std::string& folder) {
  for (const std::string& f : settings.stage_folders) {
    if (f == folder) return true;
  }
  return false;
}

std::string stem_of(const std::string& file_name) {
  const std::size_t dot = file_name.rfind('.');
  return dot == std::string::npos || dot == 0 ? file_name : file_name.substr(0, dot);
}

// One of the report's files, whole; none, with `problem` saying why, where it is missing or
// cannot be read.
std::optional<std::string> report_file(const std::string& path, std::string& problem) {
  std::optional<std::string> text;
  try {
    text = read_file(path);
  } catch (const FileError& e) {
    problem = e.what();
    return std::nullopt;
  }
  if (!text) problem = "no " + path;
  return text;
}

}  // namespace

std::optional<ReviewSettings> read_review_settings(const Folders& folders, std::string& problem) {
  const std::string path = folders.report + "review.json";
  const std::optional<std::string> text = report_file(path, problem);
  if (!text) return std::nullopt;
  const nlohmann::json doc = nlohmann::json::parse(*text, nullptr, false);
  ReviewSettings s;
  if (doc.is_discarded() || !doc.is_object() || !doc.contains("classes") ||
      !doc["classes"].is_number_integer() || !doc.contains("stage_folders") ||
      !doc["stage_folders"].is_array()) {
    problem = path + " is not the report's review settings";
    return std::nullopt;
  }
  s.classes = doc["classes"].get<int>();
  if (s.classes < 1 || s.classes > 99) {
    problem = path + ": classes must be from 1 to 99";
    return std::nullopt;
  }
  for (const nlohmann::json& f : doc["stage_folders"]) {
    if (f.is_string()) s.stage_folders.push_back(f.get<std::string>());
  }
  if (doc.contains("class_ranges") && doc["class_ranges"].is_array()) {
    for (const nlohmann::json& r : doc["class_ranges"]) {
      if (r.is_string()) s.class_ranges.push_back(r.get<std::string>());
    }
  }
  return s;
}

Target resolve_get(const std::vector<std::string>& segments, const Folders& folders,
                   const ReviewSettings& settings) {
  Target t;
  const std::size_t n = segments.size();
  if (n == 0 || (n == 1 && segments[0] == "index.html")) {
    t.kind = Target::Kind::kPage;
    return t;
  }
  if (n == 2 && segments[0] == "review-page") {
    if (segments[1] == "review.js") t.kind = Target::Kind::kScript;
    if (segments[1] == "review.css") t.kind = Target::Kind::kStyle;
    return t;
  }
  if (n == 2 && segments[0] == "api") {
    if (segments[1] == "checks") t.kind = Target::Kind::kChecks;
    if (segments[1] == "photos") t.kind = Target::Kind::kPhotos;
    return t;
  }
  std::optional<std::string> file;
  if (n == 1) {
    file = listed_file(folders.report, segments[0]);
  } else if (n == 2 && segments[0] == "photos") {
    file = listed_file(folders.photos, segments[1]);
  } else if (n == 2 && is_stage_folder(settings, segments[0])) {
    file = listed_file(folders.output + segments[0], segments[1]);
  } else if (n == 3 && segments[0] == "thumbs" && is_stage_folder(settings, segments[1])) {
    file = listed_file(folders.report + "thumbs/" + segments[1], segments[2]);
  }
  if (file) {
    t.kind = Target::Kind::kFile;
    t.file = std::move(*file);
  }
  return t;
}

std::optional<std::vector<ReportPhoto>> read_report_photos(const Folders& folders,
                                                           std::string& problem) {
  const std::string path = folders.report + "results.csv";
  const std::optional<std::string> text = report_file(path, problem);
  if (!text) return std::nullopt;
  const tools::CsvReading reading = tools::read_csv(*text);
  if (!reading.table) {
    problem = path + " line " + std::to_string(reading.problem.line) + ": " + reading.problem.what;
    return std::nullopt;
  }
  const tools::CsvTable& table = *reading.table;
  const int name_col = tools::column_of(table, "name");
  const int status_col = tools::column_of(table, "status");
  const int check_col = tools::column_of(table, "check");
  if (name_col < 0 || status_col < 0 || check_col < 0) {
    problem = path + " has no name, status or check column";
    return std::nullopt;
  }
  // The photos by their base name, as the results lines name them.
  std::map<std::string, std::string> files;
  std::error_code ec;
  for (fs::directory_iterator it(folders.photos, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string file = it->path().filename().string();
    if (!file.empty() && file.front() != '.') files.emplace(stem_of(file), file);
  }
  std::vector<ReportPhoto> photos;
  for (std::size_t i = 0; i < table.rows.size(); ++i) {
    const std::vector<std::string>& row = table.rows[i];
    if (row[status_col] == "unreadable") continue;
    ReportPhoto p;
    p.name = row[name_col];
    p.line = static_cast<int>(i) + 1;
    p.status = row[status_col];
    p.check = row[check_col] == "yes";
    const auto f = files.find(p.name);
    if (f != files.end()) p.photo_file = f->second;
    photos.push_back(std::move(p));
  }
  return photos;
}

}  // namespace cw::review

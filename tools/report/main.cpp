// crosswalk_report: turns the outputs of a run into a review page and a CSV table.
//
// Started without arguments in the same working folder as the main program, after a run. Reads
// "../output/results.txt", the corner files and whatever stage images exist, and writes
// "../output/report/index.html", "../output/report/results.csv" and scaled-down thumbnails under
// "../output/report/thumbs/". Exit status 0 on success, 1 when the results file cannot be read or
// the report cannot be written.

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "common/numeric.h"
#include "tools/report/csv_table.h"
#include "tools/report/page.h"
#include "tools/report/report_paths.h"
#include "tools/report/summary.h"
#include "tools/report/text_encoding.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kProgram = "crosswalk_report";

void warn(const std::string& message) { std::cerr << kProgram << ": " << message << '\n'; }

// The whole file, or nullopt when it is not a regular file or cannot be read.
std::optional<std::string> read_file(const std::string& path) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return text;
}

bool write_file(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  out.close();
  return !out.fail();
}

// Makes `path` a folder, creating missing levels; false when something else stands there.
bool ensure_folder(const std::string& path) {
  std::error_code ec;
  fs::create_directories(path, ec);
  return fs::is_directory(path, ec);
}

std::string stage_file(const std::string& folder, const std::string& name, const char* extension) {
  return std::string(cw::tools::kOutputRoot) + folder + "/" + name + extension;
}

// Reads one stage image and writes its thumbnail, scaled down to fit `stage.max_side`.
cw::tools::Thumbnail make_thumbnail(const cw::tools::ThumbStage& stage, const std::string& name) {
  using State = cw::tools::Thumbnail::State;
  cw::tools::Thumbnail thumb;
  const std::string source = stage_file(stage.folder, name, ".jpg");
  std::error_code ec;
  if (!fs::exists(source, ec)) return thumb;  // kMissing

  cv::Mat image;
  try {
    image = cv::imread(source, cv::IMREAD_COLOR);
  } catch (const cv::Exception&) {
    image.release();
  }
  if (image.empty()) {
    warn("cannot decode " + source);
    thumb.state = State::kUnreadable;
    return thumb;
  }

  const double scale = std::min({1.0, static_cast<double>(stage.max_side) / image.cols,
                                 static_cast<double>(stage.max_side) / image.rows});
  const int width = std::max(1, cw::truncate_to_int(image.cols * scale));
  const int height = std::max(1, cw::truncate_to_int(image.rows * scale));
  cv::Mat small;
  if (width == image.cols && height == image.rows) {
    small = image;
  } else {
    cv::resize(image, small, cv::Size(width, height), 0, 0, cv::INTER_AREA);
  }

  const std::string folder = std::string(cw::tools::kReportFolder) + "thumbs/" + stage.folder;
  const std::string target = folder + "/" + name + ".jpg";
  bool written = false;
  if (ensure_folder(folder)) {
    try {
      written = cv::imwrite(target, small);
    } catch (const cv::Exception&) {
      written = false;
    }
  }
  if (!written) {
    warn("cannot write " + target);
    thumb.state = State::kNotWritten;
    return thumb;
  }
  thumb.state = State::kReady;
  thumb.width = width;
  thumb.height = height;
  return thumb;
}

// Everything on disk that belongs to one base name; looked up once per name, however many
// results lines carry it.
struct PhotoFiles {
  cw::tools::ReportRow::CornerState corner_state = cw::tools::ReportRow::CornerState::kMissing;
  cw::tools::WindowCorners corners;
  std::array<cw::tools::Thumbnail, cw::tools::kThumbStages.size()> thumbs;
  std::vector<std::string> linked_stages;
};

PhotoFiles collect_photo_files(const std::string& name) {
  PhotoFiles files;
  if (!cw::tools::usable_as_file_name(name)) {
    warn("\"" + name + "\" cannot be a file name; no images or corner file are looked up for it");
    return files;
  }
  const std::string corner_path = stage_file(cw::tools::kCornerFolder, name, ".json");
  std::error_code ec;
  if (fs::exists(corner_path, ec)) {
    const std::optional<std::string> text = read_file(corner_path);
    const std::optional<cw::tools::WindowCorners> corners =
        text ? cw::tools::parse_corner_file(*text) : std::nullopt;
    if (corners) {
      files.corner_state = cw::tools::ReportRow::CornerState::kReady;
      files.corners = *corners;
    } else {
      files.corner_state = cw::tools::ReportRow::CornerState::kUnreadable;
      warn("cannot read the corners in " + corner_path);
    }
  }
  for (std::size_t i = 0; i < cw::tools::kThumbStages.size(); ++i) {
    files.thumbs[i] = make_thumbnail(cw::tools::kThumbStages[i], name);
  }
  for (const char* folder : cw::tools::kLinkedStages) {
    if (fs::exists(stage_file(folder, name, ".jpg"), ec)) files.linked_stages.push_back(folder);
  }
  return files;
}

}  // namespace

int main() {
  const std::optional<std::string> results = read_file(cw::tools::kResultsPath);
  if (!results) {
    warn(std::string("cannot read ") + cw::tools::kResultsPath);
    return 1;
  }
  const std::vector<cw::tools::ResultRecord> records = cw::tools::parse_results_text(*results);
  for (const cw::tools::ResultRecord& r : records) {
    if (r.status == cw::tools::RecordStatus::kUnreadable) {
      warn(std::string(cw::tools::kResultsPath) + " line " + std::to_string(r.line_number) +
           ": cannot parse: " + r.name);
    }
  }

  if (!ensure_folder(cw::tools::kReportFolder)) {
    warn(std::string("cannot create the folder ") + cw::tools::kReportFolder);
    return 1;
  }

  const bool show_progress = isatty(STDERR_FILENO) != 0;
  std::map<std::string, PhotoFiles> by_name;
  std::vector<cw::tools::ReportRow> rows;
  rows.reserve(records.size());
  for (std::size_t i = 0; i < records.size(); ++i) {
    cw::tools::ReportRow row;
    row.record = records[i];
    if (row.record.status != cw::tools::RecordStatus::kUnreadable) {
      auto it = by_name.find(row.record.name);
      if (it == by_name.end()) {
        it = by_name.emplace(row.record.name, collect_photo_files(row.record.name)).first;
      }
      row.corner_state = it->second.corner_state;
      row.corners = it->second.corners;
      row.thumbs = it->second.thumbs;
      row.linked_stages = it->second.linked_stages;
    }
    rows.push_back(std::move(row));
    if (show_progress) std::cerr << "\r" << kProgram << ": " << (i + 1) << "/" << records.size();
  }
  if (show_progress && !records.empty()) std::cerr << '\n';

  const cw::tools::SettingsView settings =
      cw::tools::read_settings(read_file(cw::tools::kSettingsPath));
  if (settings.state != cw::tools::SettingsView::State::kReady) {
    warn(std::string("cannot read ") + cw::tools::kSettingsPath +
         "; the page shows the settings as unknown");
  }

  const std::string page_path = std::string(cw::tools::kReportFolder) + "index.html";
  const std::string csv_path = std::string(cw::tools::kReportFolder) + "results.csv";
  if (!write_file(page_path, cw::tools::build_page(rows, settings))) {
    warn("cannot write " + page_path);
    return 1;
  }
  if (!write_file(csv_path, cw::tools::build_csv(rows))) {
    warn("cannot write " + csv_path);
    return 1;
  }

  const cw::tools::Summary s = cw::tools::summarize(records);
  std::cout << "Report: " << s.photos << " photos: " << s.measured << " measured, " << s.errors
            << " ERROR";
  if (s.unreadable > 0) std::cout << ", " << s.unreadable << " unreadable";
  std::cout << " -> " << page_path << std::endl;
  return 0;
}

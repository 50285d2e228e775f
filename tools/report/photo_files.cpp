#include "tools/report/photo_files.h"

#include <algorithm>
#include <filesystem>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <optional>
#include <system_error>

#include "app/output_tree.h"
#include "common/file_writes.h"
#include "common/numeric.h"
#include "tools/report/report_files.h"
#include "tools/report/report_paths.h"
#include "tools/report/text_encoding.h"

namespace cw::tools {

namespace {

namespace fs = std::filesystem;

// Makes `path` a folder, creating missing levels; false when something else stands there.
bool ensure_folder(const std::string& path) {
  std::error_code ec;
  fs::create_directories(path, ec);
  return fs::is_directory(path, ec);
}

std::string stage_file(const char* folder, const std::string& name, const char* extension) {
  return app::OutputTree().stage_file(folder, name, extension);
}

// Reads one stage image and writes its thumbnail, scaled down to fit `stage.max_side`.
Thumbnail make_thumbnail(const ThumbStage& stage, const std::string& name, const Warn& warn) {
  using State = Thumbnail::State;
  Thumbnail thumb;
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

  const std::string folder = kReportFolder + "thumbs/" + stage.folder;
  const std::string target = folder + "/" + name + ".jpg";
  std::string problem = "cannot write " + target;
  bool written = false;
  if (ensure_folder(folder)) {
    std::vector<unsigned char> bytes;
    try {
      written = cv::imencode(".jpg", small, bytes);
    } catch (const cv::Exception&) {
      written = false;
    }
    try {
      if (written) write_file_durably(target, std::string(bytes.begin(), bytes.end()));
    } catch (const FileError& e) {
      problem = e.what();
      written = false;
    }
  }
  if (!written) {
    warn(problem);
    thumb.state = State::kNotWritten;
    return thumb;
  }
  thumb.state = State::kReady;
  thumb.width = width;
  thumb.height = height;
  thumb.source_width = image.cols;
  thumb.source_height = image.rows;
  return thumb;
}

}  // namespace

PhotoFiles collect_photo_files(const std::string& name, const Warn& warn) {
  PhotoFiles files;
  if (!usable_as_file_name(name)) {
    warn("\"" + name + "\" cannot be a file name; no images or corner file are looked up for it");
    return files;
  }
  const std::string corner_path = stage_file(app::kStageJsonAfter, name, ".json");
  std::error_code ec;
  if (fs::exists(corner_path, ec)) {
    const std::optional<std::string> text = read_whole_file(corner_path);
    const std::optional<WindowCorners> corners = text ? parse_corner_file(*text) : std::nullopt;
    if (corners) {
      files.corner_state = ReportRow::CornerState::kReady;
      files.corners = *corners;
    } else {
      files.corner_state = ReportRow::CornerState::kUnreadable;
      warn("cannot read the corners in " + corner_path);
    }
  }
  for (std::size_t i = 0; i < kThumbStages.size(); ++i) {
    files.thumbs[i] = make_thumbnail(kThumbStages[i], name, warn);
  }
  for (const char* folder : kLinkedStages) {
    if (fs::exists(stage_file(folder, name, ".jpg"), ec)) files.linked_stages.push_back(folder);
  }
  return files;
}

}  // namespace cw::tools

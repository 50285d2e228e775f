#include "app/image_loader.h"

#include <filesystem>
#include <opencv2/imgcodecs.hpp>
#include <system_error>

#include "common/console.h"
#include "common/out_of_memory.h"

namespace cw::app {
namespace {

constexpr std::size_t kExtensionLength = 4;  // ".JPG"

bool ends_with_jpg_ignoring_case(const std::string& name) {
  if (name.size() < kExtensionLength) return false;
  const std::string ext = name.substr(name.size() - kExtensionLength);
  auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
  return ext[0] == '.' && lower(ext[1]) == 'j' && lower(ext[2]) == 'p' && lower(ext[3]) == 'g';
}

}  // namespace

bool is_photo_file_name(const std::string& file_name) {
  return !file_name.empty() && file_name[0] != '.' && ends_with_jpg_ignoring_case(file_name);
}

std::string base_name(const std::string& file_name) {
  return file_name.substr(0, file_name.size() - kExtensionLength);
}

std::vector<std::string> list_photo_files(const std::string& folder_path) {
  namespace fs = std::filesystem;
  std::vector<std::string> names;
  std::error_code ec;
  fs::directory_iterator it(folder_path, ec);
  if (ec) return names;  // a missing folder is an empty set
  for (const fs::directory_entry& entry : it) {
    const std::string name = entry.path().filename().string();
    if (!is_photo_file_name(name)) continue;
    std::error_code type_ec;
    if (entry.is_directory(type_ec)) continue;
    names.push_back(name);
  }
  return names;
}

cv::Mat decode_image(const std::string& path) {
  try {
    return cv::imread(path, cv::IMREAD_COLOR);
  } catch (const std::exception& e) {
    rethrow_if_out_of_memory(e, "decoding " + path);
    return cv::Mat();  // OpenCV refused the file itself (too many pixels, say)
  }
}

void warn_undecodable(const std::string& path) {
  warn("cannot decode " + path + " as an image; it is skipped");
}

std::vector<NamedImage> image_read(const std::string& folder_path) {
  const std::vector<std::string> files = list_photo_files(folder_path);
  std::vector<NamedImage> images;
  images.reserve(files.size());
  Progress progress("loading " + folder_path, files.size(), "");
  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::string path = folder_path + files[i];
    cv::Mat image = decode_image(path);
    if (image.empty()) {
      warn_undecodable(path);
    } else {
      images.push_back(NamedImage{base_name(files[i]), std::move(image)});
    }
    progress.update(i + 1);
  }
  progress.finish();
  return images;
}

}  // namespace cw::app

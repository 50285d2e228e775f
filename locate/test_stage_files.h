#pragma once
// The stage files of locate/'s tests: each stage a folder under a root of the test's own, each
// file written in place as it stands. Unlike the program's output tree, it counts no failure and
// reads no templates (the tests hand them over in memory).

#include <filesystem>
#include <fstream>
#include <opencv2/imgcodecs.hpp>
#include <string>
#include <system_error>
#include <vector>

#include "locate/stage_files.h"

namespace cw::locate {

class TestStageFiles : public StageFiles {
 public:
  explicit TestStageFiles(std::filesystem::path root) : root_(std::move(root)) {}

  bool prepare_stage_folder(const char* stage) const override {
    std::error_code ec;
    std::filesystem::create_directories(root_ / stage, ec);
    return std::filesystem::is_directory(root_ / stage, ec);
  }
  bool write_image(const char* stage, const std::string& base_name,
                   const cv::Mat& image) const override {
    return prepare_stage_folder(stage) && cv::imwrite(path(stage, base_name, ".jpg"), image);
  }
  cv::Mat read_image_to_draw_on(const char* from_stage, const char*,
                                const std::string& base_name) const override {
    return cv::imread(path(from_stage, base_name, ".jpg"), cv::IMREAD_COLOR);
  }
  bool write_text(const char* stage, const std::string& base_name, const char* extension,
                  const std::string& text) const override {
    if (!prepare_stage_folder(stage)) return false;
    std::ofstream out(path(stage, base_name, extension), std::ios::binary | std::ios::trunc);
    out << text;
    return static_cast<bool>(out.flush());
  }
  std::vector<NamedImage> read_images(const std::string&) const override { return {}; }

 private:
  std::string path(const char* stage, const std::string& base_name, const char* extension) const {
    return (root_ / stage / (base_name + extension)).string();
  }

  std::filesystem::path root_;
};

}  // namespace cw::locate

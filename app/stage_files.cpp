#include "app/stage_files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <opencv2/imgcodecs.hpp>

#include "app/console.h"
#include "app/write_failures.h"
#include "common/out_of_memory.h"

namespace cw::app {
namespace {

std::string reason(int err) { return std::strerror(err); }

// Writes the `size` bytes at `data` to `path` opened with `mode`; returns 0 or the errno of the
// failure.
int write_file(const std::string& path, const char* mode, const void* data, std::size_t size) {
  errno = 0;
  std::FILE* f = std::fopen(path.c_str(), mode);
  if (f == nullptr) return errno != 0 ? errno : EIO;
  const std::size_t written = size == 0 ? 0 : std::fwrite(data, 1, size, f);
  int err = written == size ? 0 : (errno != 0 ? errno : EIO);
  if (std::fclose(f) != 0 && err == 0) err = errno != 0 ? errno : EIO;
  return err;
}

int write_file(const std::string& path, const char* mode, const std::string& data) {
  return write_file(path, mode, data.data(), data.size());
}

std::string missing_root_hint(const OutputTree& tree) {
  std::error_code ec;
  if (!std::filesystem::is_directory(tree.root(), ec)) {
    return " (the output folder " + tree.root() + " does not exist; create it before the run)";
  }
  return "";
}

}  // namespace

bool write_stage_image(const OutputTree& tree, const char* stage, const std::string& base_name,
                       const cv::Mat& image) {
  const std::string path = tree.stage_file(stage, base_name, ".jpg");
  if (!tree.prepare_stage_folder(stage)) {
    run_write_failures().failed(path, "no folder " + tree.root() + stage);
    return false;
  }
  bool ok = false;
  errno = 0;
  try {
    ok = cv::imwrite(path, image);
  } catch (const cv::Exception& e) {
    rethrow_if_out_of_memory(e, "writing " + path);
  }
  // imwrite gives no reason; what the file system said last is it (no space left on device).
  const int err = errno;
  if (!ok) run_write_failures().failed(path, err != 0 ? reason(err) : "the JPEG writer failed");
  return ok;
}

cv::Mat read_stage_image(const OutputTree& tree, const char* stage, const std::string& base_name) {
  const std::string path = tree.stage_file(stage, base_name, ".jpg");
  try {
    return cv::imread(path, cv::IMREAD_COLOR);
  } catch (const cv::Exception& e) {
    rethrow_if_out_of_memory(e, "reading back " + path);
    return cv::Mat();
  }
}

bool write_stage_text(const OutputTree& tree, const char* stage, const std::string& base_name,
                      const char* extension, const std::string& text) {
  const std::string path = tree.stage_file(stage, base_name, extension);
  if (!tree.prepare_stage_folder(stage)) {
    run_write_failures().failed(path, "no folder " + tree.root() + stage);
    return false;
  }
  const int err = write_file(path, "wb", text);
  if (err != 0) run_write_failures().failed(path, reason(err));
  return err == 0;
}

void empty_results_file(const OutputTree& tree) {
  const std::string path = tree.results_file();
  const int err = write_file(path, "wb", "");
  if (err != 0) {
    throw RunAborted("cannot create " + path + ": " + reason(err) + missing_root_hint(tree));
  }
}

void append_results_line(const OutputTree& tree, const std::string& line) {
  const std::string path = tree.results_file();
  const int err = write_file(path, "ab", line);
  if (err != 0) {
    throw RunAborted("cannot append to " + path + ": " + reason(err) + missing_root_hint(tree));
  }
}

}  // namespace cw::app

#include "app/output_tree.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <opencv2/imgcodecs.hpp>
#include <system_error>

#include "app/image_loader.h"
#include "app/write_failures.h"
#include "common/file_writes.h"
#include "common/out_of_memory.h"

namespace cw::app {
namespace {

// A temporary file that is removed unless it was put in place.
class Temporary {
 public:
  explicit Temporary(std::string path) : path_(std::move(path)) {}
  ~Temporary() {
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  Temporary(const Temporary&) = delete;
  Temporary& operator=(const Temporary&) = delete;
  const std::string& path() const { return path_; }

  // Renames it onto `target`: 0, or the errno of the failure.
  int put_in_place(const OutputTree& tree, const std::string& target) {
    tree.wrote(target, WriteStep::kTemporaryWritten);
    // No flush of its own: the run record's checkpoints flush the stage files together.
    if (const int err = rename_file(path_, target)) return err;
    path_.clear();
    tree.wrote(target, WriteStep::kInPlace);
    return 0;
  }

 private:
  std::string path_;
};

}  // namespace

std::string OutputTree::stage_file(const char* stage, const std::string& base_name,
                                   const char* extension) const {
  return root_ + stage + "/" + base_name + extension;
}

bool OutputTree::prepare_stage_folder(const char* stage) const {
  namespace fs = std::filesystem;
  const fs::path folder = root_ + stage;
  std::error_code ec;
  // symlink_status: a dangling link still counts as something standing at the path.
  const fs::file_status st = fs::symlink_status(folder, ec);
  if (!fs::exists(st)) {
    fs::create_directory(folder, ec);  // one level only; a missing root makes this fail
  }
  return fs::is_directory(folder, ec);
}

bool OutputTree::write_image(const char* stage, const std::string& base_name,
                             const cv::Mat& image) const {
  return write_stage_image(*this, stage, base_name, image);
}

cv::Mat OutputTree::read_image_to_draw_on(const char* from_stage, const char* for_stage,
                                          const std::string& base_name) const {
  return read_stage_image_to_draw_on(*this, from_stage, for_stage, base_name);
}

bool OutputTree::write_text(const char* stage, const std::string& base_name, const char* extension,
                            const std::string& text) const {
  return write_stage_text(*this, stage, base_name, extension, text);
}

std::vector<NamedImage> OutputTree::read_images(const std::string& folder_path) const {
  return image_read(folder_path);
}

bool write_stage_image(const OutputTree& tree, const char* stage, const std::string& base_name,
                       const cv::Mat& image) {
  const std::string path = tree.stage_file(stage, base_name, ".jpg");
  if (!tree.prepare_stage_folder(stage)) {
    run_write_failures().failed(path, "no folder " + tree.root() + stage);
    return false;
  }
  Temporary temporary(temporary_path(path, true));
  bool ok = false;
  errno = 0;
  try {
    ok = cv::imwrite(temporary.path(), image);
  } catch (const cv::Exception& e) {
    rethrow_if_out_of_memory(e, "writing " + path);
  }
  // imwrite gives no reason; what the file system said last is it (no space left on device).
  int err = errno;
  if (ok) {
    err = temporary.put_in_place(tree, path);
    ok = err == 0;
  }
  if (!ok) {
    run_write_failures().failed(path, err != 0 ? std::strerror(err) : "the JPEG writer failed");
  }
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

cv::Mat read_stage_image_to_draw_on(const OutputTree& tree, const char* from_stage,
                                    const char* for_stage, const std::string& base_name) {
  cv::Mat drawing = read_stage_image(tree, from_stage, base_name);
  if (drawing.empty()) {
    run_write_failures().failed(
        tree.stage_file(for_stage, base_name, ".jpg"),
        "cannot read back " + tree.stage_file(from_stage, base_name, ".jpg"));
  }
  return drawing;
}

bool write_stage_text(const OutputTree& tree, const char* stage, const std::string& base_name,
                      const char* extension, const std::string& text) {
  const std::string path = tree.stage_file(stage, base_name, extension);
  if (!tree.prepare_stage_folder(stage)) {
    run_write_failures().failed(path, "no folder " + tree.root() + stage);
    return false;
  }
  Temporary temporary(temporary_path(path));
  try {
    write_file(temporary.path(), text);
  } catch (const FileError& e) {
    run_write_failures().failed(path, e.reason());
    return false;
  }
  if (const int err = temporary.put_in_place(tree, path)) {
    run_write_failures().failed(path, std::strerror(err));
    return false;
  }
  return true;
}

std::size_t remove_stage_temporaries(const OutputTree& tree,
                                     const std::set<std::string>& base_names) {
  namespace fs = std::filesystem;
  std::size_t removed = 0;
  for (const char* stage : kStageFolders) {
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator(tree.root() + stage, ec)) {
      const std::optional<std::string> file = temporary_of(e.path().filename().string());
      if (!file) continue;
      // Stage files are "<base name>.jpg" or "<base name>.json".
      const std::size_t dot = file->rfind('.');
      if (dot == std::string::npos || base_names.count(file->substr(0, dot)) == 0) continue;
      std::error_code remove_ec;
      if (fs::remove(e.path(), remove_ec)) ++removed;
    }
  }
  return removed;
}

}  // namespace cw::app

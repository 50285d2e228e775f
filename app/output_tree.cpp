#include "app/output_tree.h"

#include <filesystem>
#include <system_error>

namespace cw::app {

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

}  // namespace cw::app

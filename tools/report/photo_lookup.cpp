#include "tools/report/photo_lookup.h"

#include <filesystem>
#include <system_error>

#include "app/image_loader.h"

namespace cw::tools {

PhotoIndex::PhotoIndex(const std::string& folder) : folder_(folder) {
  std::error_code ec;
  folder_exists_ = std::filesystem::is_directory(folder, ec);
  for (const std::string& file : cw::app::list_photo_files(folder)) {
    by_name_[cw::app::base_name(file)].push_back(file);
  }
}

const std::vector<std::string>& PhotoIndex::files_named(const std::string& name) const {
  static const std::vector<std::string> none;
  const auto it = by_name_.find(name);
  return it == by_name_.end() ? none : it->second;
}

}  // namespace cw::tools

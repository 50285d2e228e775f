#pragma once
// Finds the photo a results line was made from: the one file of the photo folder whose base name
// is the line's name, under the main program's own file filter.

#include <map>
#include <string>
#include <vector>

namespace cw::tools {

// The photo files of a folder grouped by base name.
class PhotoIndex {
 public:
  // Lists `folder` (with its trailing '/') once; a missing folder gives an empty index.
  explicit PhotoIndex(const std::string& folder);

  bool folder_exists() const { return folder_exists_; }
  // The file names (without folder) whose base name is `name`, in listing order: none, one, or
  // several when names differ only in the letter case of the extension ("a.JPG", "a.jpg").
  const std::vector<std::string>& files_named(const std::string& name) const;
  // `folder` + `file_name`.
  std::string path_of(const std::string& file_name) const { return folder_ + file_name; }

 private:
  std::string folder_;
  bool folder_exists_ = false;
  std::map<std::string, std::vector<std::string>> by_name_;
};

}  // namespace cw::tools

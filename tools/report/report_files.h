#pragma once
// Reading a file whole and replacing a report file in one step.

#include <optional>
#include <string>

namespace cw::tools {

// The whole file, or nullopt when it is not a regular file or cannot be read.
std::optional<std::string> read_whole_file(const std::string& path);

// Writes `content` to a temporary file beside `path` and renames it over `path`, so that a
// reader sees the old file or the new one, never a part of either. On failure the temporary file
// is removed, `path` is left as it was, and false is returned.
bool replace_file(const std::string& path, const std::string& content);

}  // namespace cw::tools

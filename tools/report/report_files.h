#pragma once
// Reading a file whole.

#include <optional>
#include <string>

namespace cw::tools {

// The whole file, or nullopt when it is not a regular file or cannot be read.
std::optional<std::string> read_whole_file(const std::string& path);

}  // namespace cw::tools

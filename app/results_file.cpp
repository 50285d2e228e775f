#include "app/results_file.h"

#include <filesystem>
#include <system_error>

#include "common/file_writes.h"

namespace cw::app {
namespace {

std::string missing_root_hint(const OutputTree& tree) {
  std::error_code ec;
  if (!std::filesystem::is_directory(tree.root(), ec)) {
    return " (the output folder " + tree.root() + " does not exist; create it before the run)";
  }
  return "";
}

}  // namespace

void empty_results_file(const OutputTree& tree) {
  const std::string path = tree.results_file();
  try {
    write_file(path, "");
  } catch (const FileError& e) {
    throw RunAborted("cannot create " + path + ": " + e.reason() + missing_root_hint(tree));
  }
}

void append_results_line(const OutputTree& tree, const std::string& line) {
  const std::string path = tree.results_file();
  try {
    append_file(path, line, IfMissing::kCreate);
  } catch (const FileError& e) {
    throw RunAborted("cannot append to " + path + ": " + e.reason() + missing_root_hint(tree));
  }
}

}  // namespace cw::app

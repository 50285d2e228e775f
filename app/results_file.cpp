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

RunAborted results_file_aborted(const OutputTree& tree, const char* verb, const FileError& e) {
  return RunAborted(std::string(verb) + " " + e.path() + ": " + e.reason() +
                    missing_root_hint(tree));
}

void empty_results_file(const OutputTree& tree) {
  try {
    write_file(tree.results_file(), "");
  } catch (const FileError& e) {
    throw results_file_aborted(tree, "cannot create", e);
  }
}

void append_results_line(const OutputTree& tree, const std::string& line) {
  try {
    append_file(tree.results_file(), line, IfMissing::kCreate);
  } catch (const FileError& e) {
    throw results_file_aborted(tree, "cannot append to", e);
  }
}

}  // namespace cw::app

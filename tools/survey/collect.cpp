#include "tools/survey/collect.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>

#include "app/results_file.h"
#include "common/file_writes.h"

namespace cw::survey {
namespace {

// The whole file at `path`, which must exist. Throws app::RunAborted.
std::string read_part(const std::string& path) {
  std::optional<std::string> text;
  try {
    text = read_file(path);
  } catch (const FileError& e) {
    throw app::RunAborted(e.what());
  }
  if (!text) throw app::RunAborted("cannot read " + path + ": " + std::strerror(ENOENT));
  return *text;
}

// The first `lines` complete lines of `text`, and how many it holds of them.
std::pair<std::string, std::size_t> first_lines(const std::string& text, std::size_t lines) {
  std::size_t end = 0, found = 0;
  while (found < lines) {
    const std::size_t feed = text.find('\n', end);
    if (feed == std::string::npos) break;
    end = feed + 1;
    ++found;
  }
  return {text.substr(0, end), found};
}

}  // namespace

CollectResult collect_parts(const Plan& plan, const SurveyFolder& folder,
                            const app::OutputTree& output) {
  CollectResult result;
  std::error_code ec;
  for (std::size_t n = 1; n <= plan.shards.size(); ++n) {
    if (!std::filesystem::is_regular_file(folder.part_file(plan.id, n), ec)) {
      result.incomplete.push_back(n);
    }
  }
  if (!result.written()) return result;

  // A results line is some 60 bytes: even a survey of a million photos fits in memory whole. A
  // details line is a few kilobytes, a few gigabytes for a million photos.
  std::string lines, details;
  for (std::size_t n = 1; n <= plan.shards.size(); ++n) {
    const std::string part = read_part(folder.part_file(plan.id, n));
    std::size_t part_lines = 0;
    for (const char c : part) part_lines += c == '\n';
    lines += part;
    result.lines += part_lines;
    if (result.details_short) continue;
    const std::string details_path = folder.details_part_file(plan.id, n);
    const std::string text =
        std::filesystem::exists(details_path, ec) ? read_part(details_path) : std::string();
    const auto [kept, count] = first_lines(text, part_lines);
    details += kept;
    result.details_lines += count;
    if (count < part_lines) result.details_short = n;
  }
  try {
    write_file_durably(output.details_file(), details);
    write_file_durably(output.results_file(), lines);
    folder.mark_collected(plan.id);
  } catch (const std::exception& e) {
    throw app::RunAborted(e.what());
  }
  return result;
}

}  // namespace cw::survey

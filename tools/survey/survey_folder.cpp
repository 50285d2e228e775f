#include "tools/survey/survey_folder.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

#include "app/results_file.h"
#include "common/file_writes.h"

namespace cw::survey {
namespace {

namespace fs = std::filesystem;

std::string shard_tag(std::size_t shard) {
  char text[32];
  std::snprintf(text, sizeof text, "shard-%04zu", shard);
  return text;
}

void make_folder(const std::string& path) {
  std::error_code ec;
  fs::create_directory(path, ec);
  if (!fs::is_directory(path, ec)) {
    throw std::runtime_error("cannot create the folder " + path +
                             (ec ? ": " + ec.message() : std::string()));
  }
}

}  // namespace

std::string SurveyFolder::partial_file(const std::string& id, std::size_t shard) const {
  return parts_folder() + shard_tag(shard) + "." + id + ".partial";
}

std::string SurveyFolder::part_file(const std::string& id, std::size_t shard) const {
  return parts_folder() + shard_tag(shard) + "." + id + ".part";
}

std::string SurveyFolder::run_record_file(const std::string& id, std::size_t shard) const {
  return parts_folder() + shard_tag(shard) + "." + id + ".run.json";
}

std::string SurveyFolder::details_partial_file(const std::string& id, std::size_t shard) const {
  return parts_folder() + shard_tag(shard) + "." + id + ".details.partial";
}

std::string SurveyFolder::details_part_file(const std::string& id, std::size_t shard) const {
  return parts_folder() + shard_tag(shard) + "." + id + ".details.part";
}

std::string SurveyFolder::shard_log_pattern(const std::string& id) const {
  return logs_folder() + "shard-%4a." + id + ".log";
}

std::string SurveyFolder::shard_log(const std::string& id, std::size_t shard) const {
  return logs_folder() + shard_tag(shard) + "." + id + ".log";
}

std::string SurveyFolder::collect_log(const std::string& id) const {
  return logs_folder() + "collect." + id + ".log";
}

void SurveyFolder::create() const {
  make_folder(root_);
  make_folder(parts_folder());
  make_folder(logs_folder());
}

std::optional<Plan> SurveyFolder::read_plan() const {
  const std::string path = plan_file();
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(path, ec))) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in && !in.eof()) throw PlanError(path + ": cannot be read");
  return parse_plan(text, path);
}

void SurveyFolder::write_plan(const Plan& plan) const {
  write_file_durably(plan_file(), plan_json(plan));
}

void SurveyFolder::remove_plan() const {
  std::error_code ec;
  fs::remove(plan_file(), ec);
}

bool SurveyFolder::collected(const std::string& id) const {
  std::ifstream in(collected_file(), std::ios::binary);
  std::string line;
  return std::getline(in, line) && line == id;
}

void SurveyFolder::mark_collected(const std::string& id) const {
  write_file_durably(collected_file(), id + "\n");
}

void SurveyFolder::clear_parts() const {
  std::error_code ec;
  for (const fs::directory_entry& e : fs::directory_iterator(parts_folder(), ec)) {
    const std::string name = e.path().filename().string();
    if (name.rfind("shard-", 0) == 0) fs::remove(e.path(), ec);
  }
}

void SurveyFolder::clear_partial(const std::string& id, std::size_t shard) const {
  std::error_code ec;
  fs::remove(partial_file(id, shard), ec);
  fs::remove(details_partial_file(id, shard), ec);
}

PartSink::PartSink(const SurveyFolder& folder, std::string id, std::size_t shard)
    : partial_(folder.partial_file(id, shard), folder.details_partial_file(id, shard)),
      complete_(folder.part_file(id, shard), folder.details_part_file(id, shard)) {}

void PartSink::begin() {
  std::error_code ec;
  lines_ = 0;
  if (kept_lines() > 0) {
    // A part completed by a run whose record was not told so goes on as an unfinished one.
    if (!fs::exists(partial_.results_path(), ec) && fs::exists(complete_.results_path(), ec)) {
      rename_file(complete_.details_path(), partial_.details_path());
      rename_file(complete_.results_path(), partial_.results_path());
    }
    fs::remove(complete_.results_path(), ec);
    fs::remove(complete_.details_path(), ec);
    try {
      partial_.keep_first(kept_lines());
    } catch (const FileError& e) {
      throw app::RunAborted(e.what());
    }
    return;
  }
  // The complete parts of an earlier run of this shard are replaced.
  fs::remove(complete_.results_path(), ec);
  fs::remove(complete_.details_path(), ec);
  try {
    partial_.empty();
  } catch (const FileError& e) {
    throw app::RunAborted("cannot create " + e.path() + ": " + e.reason());
  }
}

std::optional<std::string> PartSink::earlier_lines() const {
  try {
    std::optional<std::string> lines = read_file(partial_.results_path());
    return lines ? lines : read_file(complete_.results_path());
  } catch (const FileError& e) {
    throw app::RunAborted(e.what());
  }
}

void PartSink::append(const locate::PhotoLines& lines) {
  // A part removed under the running task (its survey cleared) must not come back holding only
  // the shard's later lines.
  try {
    partial_.append(lines.details, lines.results, IfMissing::kFail);
  } catch (const FileError& e) {
    throw app::RunAborted(e.what());
  }
  ++lines_;
}

void PartSink::end() {
  std::error_code ec;
  if (!fs::exists(partial_.results_path(), ec) && fs::exists(complete_.results_path(), ec)) return;
  // On disk before it counts as complete: a node that fails after the rename must not leave a
  // complete part with lines missing.
  try {
    partial_.rename_durably(complete_);
  } catch (const FileError& e) {
    throw app::RunAborted(e.what());
  }
}

std::size_t count_lines(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::size_t lines = 0;
  char buffer[65536];
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    for (std::streamsize i = 0; i < in.gcount(); ++i) lines += buffer[i] == '\n';
  }
  return lines;
}

}  // namespace cw::survey

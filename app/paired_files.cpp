#include "app/paired_files.h"

#include <filesystem>
#include <system_error>

#include "app/write_failures.h"

namespace cw::app {

PairedFiles::PairedFiles(std::string results_path, std::string details_path)
    : results_(std::move(results_path)), details_(std::move(details_path)) {}

void PairedFiles::stop_details(const FileError& e) {
  run_write_failures().failed(e.path(), e.reason());
  details_stopped_ = true;
  // A line cut part way would run into the next one; whatever is left is best left whole.
  try {
    keep_first_lines(details_, details_lines_);
  } catch (const FileError&) {
  }
}

void PairedFiles::empty() {
  // The results file first: where it cannot be made, nothing else is touched and its failure
  // alone is told.
  write_file(results_, "");
  details_stopped_ = false;
  details_lines_ = 0;
  try {
    write_file(details_, "");
  } catch (const FileError& e) {
    run_write_failures().failed(e.path(), e.reason());
    details_stopped_ = true;
    std::error_code ec;
    if (std::filesystem::is_regular_file(std::filesystem::symlink_status(details_, ec))) {
      std::filesystem::remove(details_, ec);
    }
  }
}

void PairedFiles::append(const std::string& details_line, const std::string& results_line,
                         IfMissing if_missing) {
  if (!details_stopped_) {
    try {
      // A details file removed under the run must not come back holding only the later lines.
      append_file(details_, details_line, IfMissing::kFail);
      ++details_lines_;
    } catch (const FileError& e) {
      stop_details(e);
    }
  }
  append_file(results_, results_line, if_missing);
}

PairedLines PairedFiles::keep_first(std::size_t lines) {
  PairedLines kept;
  kept.results = keep_first_lines(results_, lines);
  try {
    kept.details = keep_first_lines(details_, kept.results);
  } catch (const FileError& e) {
    run_write_failures().failed(e.path(), e.reason());
  }
  details_lines_ = kept.details;
  // A short details file takes no further line: the next one would sit beside another photo's
  // results line.
  details_stopped_ = kept.details < kept.results;
  return kept;
}

void PairedFiles::rename_durably(const PairedFiles& to) const {
  std::error_code ec;
  if (std::filesystem::exists(std::filesystem::symlink_status(details_, ec))) {
    try {
      cw::rename_durably(details_, to.details_);
    } catch (const FileError& e) {
      run_write_failures().failed(e.path(), e.reason());
    }
  } else {
    // No details may stand beside the results they do not belong to.
    std::filesystem::remove(to.details_, ec);
    if (!details_stopped_) run_write_failures().failed(details_, "the file is missing");
  }
  cw::rename_durably(results_, to.results_);
}

}  // namespace cw::app

#pragma once
// A file of results lines and the details file beside it, kept in step as one: line k of the
// details file belongs to line k of the results file. A photo's details line is appended and the
// file closed before its results line is, so every results line has its details line whatever
// stops the run, and after a stop at most one details line is left without its results line.
//
// The results lines are what counts; the details are evidence beside them. A results line that
// cannot be written ends the run, a details line that cannot be written does not: it is counted
// with the output files that could not be written (app/write_failures.h), and the details file
// then stops at its last complete line for the rest of the run, so that as far as it goes it
// still pairs line for line with the results file.

#include <cstddef>
#include <string>

#include "common/file_writes.h"

namespace cw::app {

// The lines each file of a pair holds.
struct PairedLines {
  std::size_t results = 0;
  std::size_t details = 0;
};

class PairedFiles {
 public:
  PairedFiles(std::string results_path, std::string details_path);

  const std::string& results_path() const { return results_; }
  const std::string& details_path() const { return details_; }

  // Creates both files or empties them. Throws FileError when the results file cannot be, before
  // touching the details file. A details file that cannot be is counted, and removed when an
  // earlier run's file stands there, so that no stale line is taken for this run's.
  void empty();

  // Appends `details_line`, then `results_line` (each a complete line), each file opened, written
  // and closed; `if_missing` is for the results file, the details file must exist. Throws
  // FileError when the results line cannot be written completely.
  void append(const std::string& details_line, const std::string& results_line,
              IfMissing if_missing);

  // Cuts both files to their first `lines` complete lines, for a run that goes on after them
  // (cw::keep_first_lines), and returns what each holds then: the details file holds fewer when a
  // failure or an earlier program left it short, and then takes no further line. A details file
  // that cannot be cut is counted and holds no line that counts. Throws FileError when the
  // results file cannot be cut.
  PairedLines keep_first(std::size_t lines);

  // Puts both files in place as `to` (cw::rename_durably: flushed, renamed, the folder flushed),
  // the details file first, so that a complete results file always has its details beside it. A
  // details file that is missing, or cannot be put in place, is counted and left out. Throws
  // FileError when the results file cannot be.
  void rename_durably(const PairedFiles& to) const;

 private:
  // After a failure of the details file: counted, the file cut back to its complete lines, and
  // no further line written to it.
  void stop_details(const FileError& e);

  std::string results_;
  std::string details_;
  bool details_stopped_ = false;
  std::size_t details_lines_ = 0;  // complete lines in the details file while it is not stopped
};

}  // namespace cw::app

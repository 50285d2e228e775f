#pragma once
// The results file of a run: emptied at its start, one line appended per photo and the file
// closed again each time, so that the lines of finished photos are on disk whatever happens
// later. A line that cannot be written ends the run, as a finished photo's line would otherwise
// be lost.

#include <stdexcept>
#include <string>

#include "app/output_tree.h"
#include "common/file_writes.h"

namespace cw::app {

// A failure that ends the run: the results file (or the file a survey shard's lines go to)
// cannot be created or written.
class RunAborted : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The failure `e` of the results file of `tree` as the failure that ends the run: "<verb> <path>:
// <reason>", with a hint when the output folder itself is missing.
RunAborted results_file_aborted(const OutputTree& tree, const char* verb, const FileError& e);

// Creates the results file of `tree`, or empties it. Throws RunAborted when that is impossible.
void empty_results_file(const OutputTree& tree);

// Opens the results file of `tree` for appending, writes `line` and closes it. Throws RunAborted
// when the line cannot be written completely.
void append_results_line(const OutputTree& tree, const std::string& line);

}  // namespace cw::app

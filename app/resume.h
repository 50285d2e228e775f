#pragma once
// Where a stopped run goes on: from its run record, the lines it left and the inputs as they are
// now, which lines stay, which photos run again, or why the run cannot go on. The lines that stay
// are the complete lines of the first photos of today's listing, whose photos are unchanged and
// whose files were all written; everything after them is run again exactly as the stopped run
// would have run it, so that the outputs end as those of one run that never stopped.

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/run_record.h"

namespace cw::app {

// A resume that cannot go on without changing what the stopped run wrote. what() names what
// differs, in one line.
class ResumeRefused : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What a run finds when it starts.
struct ResumeInput {
  RunIdentity identity;              // today's program, settings and templates
  std::vector<ListedFile> listing;   // today's photo listing
  std::string boot;                  // today's boot id
  std::optional<RunRecord> record;   // the stopped run's record; none when there is no file
  std::optional<std::string> lines;  // the lines it left; none when there is no file
  // For the messages.
  std::string record_path;
  std::string lines_path;
  std::string settings_path;
  std::string photo_folder;
  std::string template_folder;
};

enum class ResumeKind {
  kFromStart,  // nothing to keep: the run starts from the first photo, as a run does
  kGoOn,       // the kept lines stay, and the run goes on after them
  kFinished,   // the stopped run had finished and nothing changed: there is nothing to do
};

struct ResumePlan {
  ResumeKind kind = ResumeKind::kFromStart;
  // Why the run starts from the first photo, for kFromStart.
  std::string from_start = "no stopped run to go on from";
  std::size_t kept_lines = 0;  // lines that stay, the first photos' lines
  // Complete lines after the kept ones that go, as their photos' files may not all have been
  // written; and whether a partial last line goes.
  std::size_t lines_again = 0;
  bool partial_line = false;
  // Today's listing from this position on is checked and run; before it lie the kept photos.
  std::size_t first_file = 0;
  // Today's listing before `first_file`, with the stopped run's check's verdicts: the start of
  // the new record.
  std::vector<RecordedPhoto> kept_photos;
};

// Decides from `input` where the run goes on. A results file without a complete line keeps
// nothing; otherwise the record must match today's program, settings and templates, its lines
// must be results lines of the record's photos in order, and the photos of the lines kept must
// be today's first photos, unchanged and in the same order. After a restart of the machine only
// the lines and files that were flushed to disk count. Throws ResumeRefused.
ResumePlan plan_resume(const ResumeInput& input);

}  // namespace cw::app

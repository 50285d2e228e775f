#pragma once
// The batch: the photos of a run processed side by side within a memory budget, their lines
// written in listing order to wherever the caller says (the results file, or one shard's part
// file of a survey).

#include <cstddef>
#include <functional>
#include <opencv2/core.hpp>
#include <optional>
#include <string>
#include <vector>

#include "common/memory_budget.h"
#include "common/named_image.h"
#include "common/photo_file.h"
#include "locate/photo_details.h"
#include "locate/photo_stages.h"
#include "locate/stage_files.h"

namespace cw::locate {

// The two lines one photo adds to a run, each ending in "\n": its line of the details file and its
// results line.
struct PhotoLines {
  std::string details;
  std::string results;
};

// Where the lines of a run go: the results file and the details file beside it, or one shard's
// part files of a survey. cw_detector calls begin() once, append() once per photo in listing
// order, and end() once every photo has its lines and its files; a run that stops on a failure
// never calls end(). Each call throws app::RunAborted when it cannot do its part.
class LineSink {
 public:
  virtual ~LineSink() = default;
  // Before the first line, also when there are no photos: the lines of an earlier run go, all
  // but the ones a resume keeps (keep()).
  virtual void begin() = 0;
  // Writes the photo's details line, then its results line, each complete, so that they are on
  // disk when the call returns; a results line never comes before its details line.
  virtual void append(const PhotoLines& lines) = 0;
  // After the last line: the lines are complete.
  virtual void end() {}

  // The lines the sink holds from an earlier run, for a resume to read: nullopt when it holds
  // none (its file does not exist).
  virtual std::optional<std::string> earlier_lines() const { return std::nullopt; }
  // The file the lines go to, for messages and for flushing it to disk; empty when there is none.
  virtual std::string path() const { return ""; }

  // For a resume: begin() keeps the first `lines` complete lines of the earlier lines (and of
  // the details beside them) instead of letting them all go.
  void keep(std::size_t lines) { kept_lines_ = lines; }
  std::size_t kept_lines() const { return kept_lines_; }

 private:
  std::size_t kept_lines_ = 0;
};

// Decoded pixels of photo `index` of the run for the worker that processes it: empty when the
// file no longer decodes although the check decoded it (the photo then gets an ERROR line).
// Throws OutOfMemory.
using PhotoReader = std::function<cv::Mat(std::size_t index, const PhotoFile& photo)>;

// Steps injected into the run by tests, to force an order of events that chance alone rarely
// gives. Each is called without any lock held, on the worker's thread, and may block.
struct RunHooks {
  std::function<void(std::size_t index)> before_photo;     // claimed, not yet decoded
  std::function<void(std::size_t index)> photo_processed;  // measured, waiting for its line
  std::function<void(std::size_t index)> line_written;     // its line written, not yet its files
  WriteHook file_written;  // each step of a stage file's write (set on the output tree)
};

struct RunOptions {
  unsigned workers = 1;            // photos processed at a time, at least 1
  MemoryBudget* budget = nullptr;  // what the workers' photos may hold together; none: no bound
  PhotoReader read;                // required: how a worker gets its photo's pixels
  RunHooks hooks;
  // Told, as it grows, how many photos from the first on have their line and all their files:
  // `photos` photos. Called on a worker's thread without the run's lock held; calls from two
  // workers may arrive out of order, and a count is told at most once.
  std::function<void(std::size_t photos)> recorded;
};

// The steps of one photo that a run takes, in this order: process_photo, then record_line once
// the lines before it are written, then record_outputs. `crosswalk` (locate/crosswalk.h) is
// them; the run itself knows nothing else of the stages.
class PhotoSteps {
 public:
  virtual ~PhotoSteps() = default;
  // True when the records draw on the decoded photo, which is then kept until they are written.
  virtual bool save_image() const = 0;
  // The photo's measurement, up to its records; `match` defaults to matching every template.
  virtual PhotoOutcome process_photo(const NamedImage& photo,
                                     const std::vector<NamedImage>& templates, int method,
                                     const TemplateMatcher& match = {}) const = 0;
  // Writes the photo's details line and results line to `lines`.
  virtual void record_line(LineSink& lines, const std::string& name,
                           const PhotoOutcome& outcome) const = 0;
  // The records after the results line (the window outline drawn on `photo`, the corner file).
  virtual void record_outputs(NamedImage& photo, const PhotoOutcome& outcome) const = 0;

 protected:
  PhotoSteps() = default;
  PhotoSteps(const PhotoSteps&) = default;
  PhotoSteps& operator=(const PhotoSteps&) = default;
};

// Processes `photos` (in listing order) with the stages of `stages` and `templates` matched with
// `method`, and writes each photo's records through the stages: its results line to `lines`, in
// listing order, then its window outline and corner file as the settings ask. `lines` has begun.
//
// - A worker decodes a photo only once the budget holds its working set, and a photo that
//   finishes ahead of an earlier one keeps only what its records need until its line is due:
//   memory stays within the budget whatever the number of photos.
// - Photos that share a base name run one after the other in listing order, as they share their
//   output files.
// - Workers with no photo to start match templates of photos still running, when the budget has
//   room for it; the chosen template is the same as with one worker.
// - A photo that `options.read` gives empty gets an ERROR line and a warning.
// - A failure (app::RunAborted from `lines`, OutOfMemory anywhere) ends the run after the same
//   photos as with one worker: every photo before the earliest failing one keeps its line and
//   records, none after it gets either, and that failure is rethrown.
//
// Whatever the number of workers, every output is byte-identical to a run with one worker.
void run_photos(const PhotoSteps& stages, const std::vector<PhotoFile>& photos,
                const std::vector<NamedImage>& templates, int method, LineSink& lines,
                const RunOptions& options);

}  // namespace cw::locate

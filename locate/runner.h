#pragma once
// The batch: the photos of a run processed side by side within a memory budget, their lines
// written in listing order to wherever the caller says (the results file, or one shard's part
// file of a survey).

#include <cstddef>
#include <functional>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

#include "app/photo_check.h"
#include "common/memory_budget.h"
#include "common/named_image.h"

namespace cw::locate {

class crosswalk;

// Where the results lines of a run go, one call per photo in listing order.
class LineSink {
 public:
  virtual ~LineSink() = default;
  // Writes one complete line (ending in "\n") so that it is on disk when the call returns;
  // throws app::RunAborted when that is impossible.
  virtual void append(const std::string& line) = 0;
};

// Decoded pixels of photo `index` of the run for the worker that processes it: empty when the
// file no longer decodes although the check decoded it. Throws OutOfMemory.
using PhotoReader = std::function<cv::Mat(std::size_t index, const app::PhotoFile& photo)>;

// Steps injected into the run by tests, to force an order of events that chance alone rarely
// gives. Each is called without any lock held, on the worker's thread, and may block.
struct RunHooks {
  std::function<void(std::size_t index)> before_photo;     // claimed, not yet decoded
  std::function<void(std::size_t index)> photo_processed;  // measured, waiting for its line
};

struct RunOptions {
  unsigned workers = 1;            // photos processed at a time, at least 1
  MemoryBudget* budget = nullptr;  // what the workers' photos may hold together; none: no bound
  PhotoReader read;                // empty: decode the photo's file again
  RunHooks hooks;
};

// Processes `photos` (in listing order) with the stages of `stages` and `templates` matched with
// `method`, and appends each photo's results line to `lines` in listing order, then writes its
// window outline and corner file as the settings ask.
//
// - A worker decodes a photo only once the budget holds its working set, and a photo that
//   finishes ahead of an earlier one keeps only what its records need until its line is due:
//   memory stays within the budget whatever the number of photos.
// - Photos that share a base name run one after the other in listing order, as they share their
//   output files.
// - Workers with no photo to start match templates of photos still running, when the budget has
//   room for it; the chosen template is the same as with one worker.
// - A photo that no longer decodes but whose file changed since the check gets an ERROR line
//   and a warning; when the file is unchanged, memory is exhausted.
// - A failure (app::RunAborted from `lines`, OutOfMemory anywhere) ends the run after the same
//   photos as with one worker: every photo before the earliest failing one keeps its line and
//   records, none after it gets either, and that failure is rethrown.
//
// Whatever the number of workers, every output is byte-identical to a run with one worker.
void run_photos(const crosswalk& stages, const std::vector<app::PhotoFile>& photos,
                const std::vector<NamedImage>& templates, int method, LineSink& lines,
                const RunOptions& options);

}  // namespace cw::locate

#pragma once
// One batch of photos from check to records, in the steps the driver prints between: the check
// of the photos, the templates, and the run of the workers, sized to the memory the process has.
// The program runs one batch over the photo folder into the results file; a cluster task runs
// one over its shard of the listing into a part file of its own (see app/driver.h).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/memory_room.h"
#include "app/output_tree.h"
#include "app/photo_check.h"
#include "common/named_image.h"
#include "common/settings.h"
#include "locate/crosswalk.h"
#include "locate/runner.h"

namespace cw::app {

// How many workers the memory allows and what they may hold together.
struct WorkerPlan {
  unsigned workers = 1;
  std::uint64_t budget = MemoryBudget::kUnbounded;  // bytes for the photos, templates included
  std::string warning;  // why the count is below the one wanted; empty when it is not
};

// Fits `wanted` workers (at least 1) into `room`: each needs the working set of the largest
// photo (`largest_photo` bytes) in resident memory and, under an address-space limit, also the
// 72 MiB that a thread reserves (its stack and its allocator arena); `fixed` bytes (the
// templates) are held besides, and OpenCV's `library_threads` reserve address space too. A
// margin of 64 MiB plus 1/32 of each room stays unused. Lowered to what fits, at least 1, with
// a warning that says which limit and why.
WorkerPlan plan_workers(unsigned wanted, const MemoryRoom& room, std::uint64_t largest_photo,
                        std::uint64_t fixed, unsigned library_threads);

// The least resident room in which plan_workers fits `workers` workers (at least 1) whose
// largest photo needs `largest_photo` bytes, with `fixed` bytes held besides: what a cluster task
// asks its scheduler for so that its batch runs with every CPU it was given. The memory the
// process already uses when it measures its room is not included.
std::uint64_t room_for_workers(unsigned workers, std::uint64_t largest_photo, std::uint64_t fixed);

class Batch {
 public:
  // `cpus`: the most workers to run (0: the hardware threads). Measures the memory room now.
  Batch(const Settings& settings, const OutputTree& output, unsigned cpus);

  // Checks the files `files` of `folder` (ending in "/"), given in listing order, within the
  // memory room (see check_photos). Throws OutOfMemory.
  void check_photos(const std::string& folder, const std::vector<std::string>& files);

  // Decodes every template of `folder` (crosswalk::image_read); they are held for the whole run.
  // Throws OutOfMemory.
  void load_templates(const std::string& folder);

  // Plans the workers (warning when the memory lowers their count) and runs the checked photos
  // through cw_detector into `lines`, telling `recorded` as more of them have all their records
  // (see locate::RunOptions). Throws RunAborted and OutOfMemory.
  void run(locate::LineSink& lines, const locate::RunHooks& hooks = {},
           std::function<void(std::size_t)> recorded = {});

  const std::vector<PhotoFile>& photos() const { return photos_; }
  const std::vector<NamedImage>& templates() const { return templates_; }

 private:
  // The workers and the budget of the run, with the warning when the memory lowers their count.
  struct PlannedRun {
    std::unique_ptr<MemoryBudget> budget;
    locate::RunOptions options;  // refers to `budget`
  };
  PlannedRun plan_run(const locate::RunHooks& hooks,
                      std::function<void(std::size_t)> recorded) const;
  std::uint64_t template_bytes() const;

  const locate::crosswalk stages_;
  const unsigned cpus_;
  const MemoryRoom room_;
  // Threads that decoded the photos' check. malloc keeps the arena of each thread that ended for
  // later threads, so their address space stays reserved for the whole run.
  unsigned check_threads_ = 0;
  std::vector<PhotoFile> photos_;
  std::vector<NamedImage> templates_;
};

}  // namespace cw::app

#include "app/batch.h"

#include <algorithm>
#include <cstdio>
#include <opencv2/core/utility.hpp>

#include "app/write_failures.h"
#include "common/console.h"
#include "common/parallel.h"
#include "locate/locator.h"
#include "locate/working_set.h"

namespace cw::app {
namespace {

constexpr std::uint64_t kMiB = std::uint64_t{1024} * 1024;

// Address space that every thread reserves without touching it: its stack (8 MiB by default)
// and, once it allocates, a glibc malloc arena of 64 MiB. It counts only against an
// address-space limit, not against resident memory.
constexpr std::uint64_t kThreadReservation = 72 * kMiB;

// The part of the room that stays unused: the estimates are rounded, and the libraries and the
// allocator need some memory of their own.
std::uint64_t margin(std::uint64_t room) { return 64 * kMiB + room / 32; }

std::uint64_t after_margin(std::uint64_t room) {
  const std::uint64_t m = margin(room);
  return room > m ? room - m : 0;
}

std::string amount(std::uint64_t bytes) {
  char text[32];
  if (bytes >= 1024 * kMiB) {
    std::snprintf(text, sizeof text, "%.1f GiB", static_cast<double>(bytes) / (1024.0 * kMiB));
  } else {
    std::snprintf(text, sizeof text, "%.0f MiB", static_cast<double>(bytes) / kMiB);
  }
  return text;
}

// The most workers (up to `wanted`) whose photos fit `usable` bytes when each costs `per_worker`
// and `fixed` is held besides; 0 when not even one fits.
unsigned fitting(unsigned wanted, std::uint64_t usable, std::uint64_t per_worker,
                 std::uint64_t fixed) {
  if (usable <= fixed) return 0;
  const std::uint64_t n = per_worker == 0 ? wanted : (usable - fixed) / per_worker;
  return static_cast<unsigned>(std::min<std::uint64_t>(n, wanted));
}

// OpenCV's own worker threads, which its parallel loops start beside ours.
unsigned library_threads() { return static_cast<unsigned>(std::max(0, cv::getNumThreads())); }

}  // namespace

WorkerPlan plan_workers(unsigned wanted, const MemoryRoom& room, std::uint64_t largest_photo,
                        std::uint64_t fixed, unsigned library_threads) {
  wanted = std::max(1u, wanted);
  const std::optional<RoomLimit> resident = room.resident();
  const std::optional<RoomLimit>& address_space = room.address_space;
  const std::uint64_t library_reservation = std::uint64_t{library_threads} * kThreadReservation;
  auto without = [](std::uint64_t room_bytes, std::uint64_t reserved) {
    return room_bytes > reserved ? room_bytes - reserved : 0;
  };

  const unsigned by_resident =
      resident ? fitting(wanted, after_margin(resident->bytes), largest_photo, fixed) : wanted;
  const unsigned by_address_space =
      address_space
          ? fitting(wanted, without(after_margin(address_space->bytes), library_reservation),
                    largest_photo + kThreadReservation, fixed)
          : wanted;
  const unsigned fitted = std::min(by_resident, by_address_space);

  WorkerPlan plan;
  plan.workers = std::max(1u, fitted);
  // What the photos may hold together: the tightest room, once the threads have their share.
  if (resident) plan.budget = after_margin(resident->bytes);
  if (address_space) {
    const std::uint64_t reserved =
        library_reservation + std::uint64_t{plan.workers} * kThreadReservation;
    plan.budget = std::min(plan.budget, without(after_margin(address_space->bytes), reserved));
  }
  if (fitted < wanted && largest_photo > 0) {
    const RoomLimit& binding = by_address_space < by_resident ? *address_space : *resident;
    const std::string why = amount(binding.bytes) + " of room under " + binding.what + ", " +
                            amount(largest_photo) + " per worker for the largest photo";
    if (fitted == 0) {
      plan.warning = "memory for less than one worker (" + why +
                     "); running one, and the run may stop for want of memory";
    } else {
      plan.warning = "memory for " + std::to_string(fitted) + " of " + std::to_string(wanted) +
                     " workers (" + why + "); running " + std::to_string(fitted);
    }
  }
  return plan;
}

std::uint64_t room_for_workers(unsigned workers, std::uint64_t largest_photo, std::uint64_t fixed) {
  const std::uint64_t photos = std::uint64_t{std::max(1u, workers)} * largest_photo;
  // The resident rule of plan_workers: what is left after the margin must exceed the fixed
  // bytes and hold every worker's photo beside them. It only grows with the room, so the least
  // room that passes is found by bisection.
  auto fits = [&](std::uint64_t room) {
    const std::uint64_t usable = after_margin(room);
    return usable > fixed && usable - fixed >= photos;
  };
  std::uint64_t low = 0;                                      // does not fit
  std::uint64_t high = 2 * (fixed + photos + 64 * kMiB) + 1;  // fits
  while (high - low > 1) {
    const std::uint64_t middle = low + (high - low) / 2;
    (fits(middle) ? high : low) = middle;
  }
  return high;
}

Batch::Batch(const Settings& settings, const OutputTree& output, unsigned cpus)
    : stages_(settings, output),
      cpus_(cpus == 0 ? hardware_threads() : cpus),
      room_(measure_room()) {}

void Batch::check_photos(const std::string& folder, const std::vector<std::string>& files) {
  // The check's decodes share the room that the run's workers get later.
  const WorkerPlan plan = plan_workers(cpus_, room_, 0, 0, library_threads());
  MemoryBudget budget(plan.budget);
  check_threads_ = plan.workers;
  photos_ = app::check_photos(folder, files, budget, plan.workers);
}

void Batch::load_templates(const std::string& folder) { templates_ = stages_.image_read(folder); }

std::uint64_t Batch::template_bytes() const {
  std::uint64_t bytes = 0;
  for (const NamedImage& t : templates_) bytes += t.image.total() * t.image.elemSize();
  return bytes;
}

Batch::PlannedRun Batch::plan_run(const locate::RunHooks& hooks,
                                  std::function<void(std::size_t)> recorded) const {
  std::uint64_t largest = 0;
  for (const PhotoFile& p : photos_) {
    largest = std::max(largest, locate::WorkingSetModel::photo(p.size));
  }
  // Counting the check's threads beside the workers is more than the arenas that the workers
  // reuse; under an address-space limit the run errs on the side of fewer workers.
  const WorkerPlan plan =
      plan_workers(cpus_, room_, largest, template_bytes(), library_threads() + check_threads_);
  if (!plan.warning.empty()) warn(plan.warning);
  PlannedRun run;
  run.budget = std::make_unique<MemoryBudget>(plan.budget);
  run.budget->hold(template_bytes());
  run.options.workers = plan.workers;
  run.options.budget = run.budget.get();
  run.options.hooks = hooks;
  run.options.recorded = std::move(recorded);
  run.options.read = [](std::size_t, const PhotoFile& photo) {
    return decode_checked_photo(photo);
  };
  return run;
}

void Batch::run(locate::LineSink& lines, const locate::RunHooks& hooks,
                std::function<void(std::size_t)> recorded) {
  const WriteFailuresSummary summary;
  const PlannedRun planned = plan_run(hooks, std::move(recorded));
  stages_.cw_detector(photos_, templates_, locate::methods[1], lines, planned.options);
}

}  // namespace cw::app

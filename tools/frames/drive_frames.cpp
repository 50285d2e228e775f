#include "tools/frames/drive_frames.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include "common/parallel.h"
#include "tools/frames/track_position.h"

namespace cw::frames {
namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

struct Pending {
  LookedFrame looked;
  cv::Mat picture;
};

}  // namespace

long long whole_property(double value) {
  return std::isfinite(value) && value > 0.0 && value < 1e15 ? static_cast<long long>(value) : 0;
}

double crossing_break_m(double every_m) { return std::max(20.0, 4.0 * every_m); }

VideoPass choose_frames(cv::VideoCapture& video, long long expected_frames, double start_utc,
                        const Track& track, const FrameScorer& scorer, const ChoiceOptions& options,
                        const ChosenFrameSink& sink) {
  VideoPass pass;
  LookSelector selector(options.every_m);
  CrossingGroups groups(options.min_score, crossing_break_m(options.every_m));
  const double fps = video.get(cv::CAP_PROP_FPS);
  const unsigned threads = std::max(1u, options.threads);
  const std::size_t batch_size = 2 * static_cast<std::size_t>(threads);
  std::vector<Pending> batch;
  cv::Mat held;  // the picture of the open crossing's best frame

  const auto score_batch = [&] {
    const Clock::time_point start = Clock::now();
    parallel_for(batch.size(), threads, [&](std::size_t i) {
      const FrameScore score = scorer.score(batch[i].picture);
      batch[i].looked.score = score.score;
      batch[i].looked.scale = score.scale;
    });
    pass.score_seconds += seconds_since(start);
    for (Pending& p : batch) {
      // The crossings are counted with --all too, for the summary.
      const GroupStep step = groups.add(p.looked);
      if (step.closed) {
        ++pass.crossings;
        if (!options.all) {
          sink(*step.closed, held);
          ++pass.chosen;
          held.release();
        }
      }
      if (options.all) {
        sink(p.looked, p.picture);
        ++pass.chosen;
      } else if (step.new_best) {
        held = p.picture;
      }
    }
    batch.clear();
  };

  for (long long index = 0;; ++index) {
    const Clock::time_point start = Clock::now();
    if (!video.grab()) {
      pass.read_seconds += seconds_since(start);
      break;
    }
    pass.read_seconds += seconds_since(start);
    ++pass.frames_read;
    // The container's own time stamp when it has one, else the frame's place at the nominal
    // rate: a phone that drops frames keeps its later frames at their true times.
    double since_start = video.get(cv::CAP_PROP_POS_MSEC) / 1000.0;
    if (!std::isfinite(since_start) || since_start < 0.0 || (index > 0 && since_start == 0.0)) {
      since_start = fps > 0.0 ? index / fps : 0.0;
    }
    const double utc = start_utc + options.offset_s + since_start;
    const std::optional<GeoPoint> position = position_at(track, utc);
    if (!position) ++pass.without_position;
    if (!selector.take(position)) continue;
    Pending p;
    const Clock::time_point retrieve_start = Clock::now();
    const bool decoded = video.retrieve(p.picture) && !p.picture.empty();
    pass.read_seconds += seconds_since(retrieve_start);
    if (!decoded) {
      --pass.frames_read;
      pass.stopped = true;
      break;
    }
    ++pass.looked_at;
    p.looked.frame = index;
    p.looked.utc_seconds = utc;
    p.looked.position = *position;
    batch.push_back(std::move(p));
    if (batch.size() >= batch_size) score_batch();
  }
  score_batch();
  if (const std::optional<LookedFrame> last = groups.finish()) {
    ++pass.crossings;
    if (!options.all) {
      sink(*last, held);
      ++pass.chosen;
    }
  }
  if (expected_frames > 0 && pass.frames_read < expected_frames) pass.stopped = true;
  return pass;
}

}  // namespace cw::frames

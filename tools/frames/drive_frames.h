#pragma once
// Goes through one video frame by frame: which frames are looked at, their scores, and the
// frames chosen as photos.

#include <functional>
#include <opencv2/core.hpp>
#include <opencv2/videoio.hpp>

#include "tools/frames/frame_choice.h"
#include "tools/frames/frame_scorer.h"
#include "tools/frames/track.h"

namespace cw::frames {

struct ChoiceOptions {
  double every_m = 3.0;     // look at a frame each time the vehicle has moved this far
  double min_score = 0.55;  // a looked-at frame with at least this score shows a crossing
  bool all = false;         // every looked-at frame becomes a photo, whatever its score
  unsigned threads = 1;     // frames scored side by side
  double offset_s = 0.0;    // added to every frame's time
};

// A count or size that the video backend reports as a double, as a whole number: 0 for a NaN, a
// negative value or one beyond any real video, which a cast would turn into undefined behaviour.
long long whole_property(double value);

// A crossing ends where two frames that show one are farther apart than this: a gap in the
// track, not the next few metres of one approach.
double crossing_break_m(double every_m);

struct VideoPass {
  long long frames_read = 0;  // frames that decoded
  long long looked_at = 0;
  long long without_position = 0;  // frames more than kMaxSecondsFromFix from a fix
  long long crossings = 0;         // groups of frames that show a crossing
  long long chosen = 0;            // frames handed to the sink
  bool stopped = false;            // a frame would not decode before the end
  double read_seconds = 0;         // wall time spent decoding
  double score_seconds = 0;        // wall time spent scoring
};

// Called in frame order with each chosen frame and its picture at full resolution.
using ChosenFrameSink = std::function<void(const LookedFrame&, const cv::Mat&)>;

// Reads `video` to its end (or to the first frame that does not decode), the first frame at
// `start_utc` on the track's clock plus the offset, each later one at its own time stamp after
// it. Looked-at frames are scored `options.threads` at a time; the pictures of all other frames
// are never converted from the video's own format. `expected_frames` is the container's frame
// count, for telling a truncated video from a finished one (0 or less: unknown).
VideoPass choose_frames(cv::VideoCapture& video, long long expected_frames, double start_utc,
                        const Track& track, const FrameScorer& scorer, const ChoiceOptions& options,
                        const ChosenFrameSink& sink);

}  // namespace cw::frames

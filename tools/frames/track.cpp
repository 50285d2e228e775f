#include "tools/frames/track.h"

#include "tools/frames/utc_time.h"

namespace cw::frames {

std::string track_problem(const std::string& file_name, int line, const std::string& what) {
  if (line <= 0) return file_name + ": " + what;
  return file_name + " line " + std::to_string(line) + ": " + what;
}

std::string quoted_excerpt(const std::string& text) {
  std::string out = text.substr(0, 40);
  for (char& c : out) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) c = '?';
  }
  return out;
}

TrackReading finish_track(const std::string& file_name, std::vector<TrackFix> fixes, int void_fixes,
                          int bad_sentences) {
  TrackReading reading;
  Track track;
  track.void_fixes = void_fixes;
  track.bad_sentences = bad_sentences;
  for (const TrackFix& fix : fixes) {
    if (!track.fixes.empty()) {
      const TrackFix& before = track.fixes.back();
      if (fix.utc_seconds < before.utc_seconds) {
        reading.problem = track_problem(
            file_name, fix.line,
            "the time goes back, from " + format_utc_millis(before.utc_seconds) + " (line " +
                std::to_string(before.line) + ") to " + format_utc_millis(fix.utc_seconds));
        return reading;
      }
      // Two records of one instant (a logger that repeats itself): the first one counts.
      if (fix.utc_seconds == before.utc_seconds) continue;
    }
    track.fixes.push_back(fix);
  }
  if (track.fixes.empty()) {
    std::string what = "holds no usable fix";
    if (void_fixes > 0 || bad_sentences > 0) {
      what += " (left out: " + std::to_string(void_fixes) + " void fixes, " +
              std::to_string(bad_sentences) + " bad sentences)";
    }
    reading.problem = track_problem(file_name, 0, what);
    return reading;
  }
  reading.track = std::move(track);
  return reading;
}

}  // namespace cw::frames

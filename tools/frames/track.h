#pragma once
// A GPS track as the two readers give it: fixes in time order, and what was left out.

#include <optional>
#include <string>
#include <vector>

namespace cw::frames {

// One position of the receiver at one instant.
struct TrackFix {
  double utc_seconds = 0;  // seconds since 1970-01-01T00:00:00Z
  double latitude = 0;     // degrees, north positive, WGS 84
  double longitude = 0;    // degrees, east positive, WGS 84
  int line = 0;            // line of the file it was read from, counted from 1
};

struct Track {
  std::vector<TrackFix> fixes;  // strictly increasing in time, at least one
  int void_fixes = 0;           // fixes the receiver marked as not valid, left out
  int bad_sentences = 0;        // NMEA lines that are not sound sentences, left out
};

// A track, or why the file cannot serve as one: "<file> line 12: ..." or "<file>: ...".
struct TrackReading {
  std::optional<Track> track;
  std::string problem;
};

// "<file> line <n>: <what>", or "<file>: <what>" for a line of 0.
std::string track_problem(const std::string& file_name, int line, const std::string& what);

// Text of the file quoted in a message: at most 40 bytes, control characters as "?", so that the
// message stays one line whatever the file holds.
std::string quoted_excerpt(const std::string& text);

// The checks both readers end with: a time that goes back is refused at the line that holds it,
// a fix at the very time of the fix before it is dropped, and a file without a fix is refused
// with the counts of what was left out. `fixes` are in file order.
TrackReading finish_track(const std::string& file_name, std::vector<TrackFix> fixes, int void_fixes,
                          int bad_sentences);

}  // namespace cw::frames

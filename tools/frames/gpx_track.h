#pragma once
// Reads the track points of a GPX 1.0 or 1.1 file.

#include <string>

#include "tools/frames/track.h"

namespace cw::frames {

// Every <trkpt> of every <trk>/<trkseg>, in file order: its lat and lon attributes and its <time>
// (ISO 8601 with a zone). A point whose <fix> is "none" is void and left out. Elements may carry a
// namespace prefix; waypoints and routes are not part of the drive and are ignored. Refused, with
// the line: text that is not XML, a root that is not <gpx>, a track point without a time or with
// a time, latitude or longitude that cannot be read or is out of range. `file_name` only names
// the file in the messages.
TrackReading read_gpx(const std::string& text, const std::string& file_name);

}  // namespace cw::frames

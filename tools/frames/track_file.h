#pragma once
// A track file of either kind: GPX when its first character (after a byte order mark and
// white space) is "<", an NMEA log otherwise.

#include <optional>
#include <string>

#include "tools/frames/track.h"

namespace cw::frames {

// Reads the text as GPX or NMEA (see the two readers). `start_hint` dates an NMEA log of GGA
// sentences alone.
TrackReading read_track_text(const std::string& text, const std::string& file_name,
                             std::optional<double> start_hint);

// Reads the file at `path`; a file that cannot be read is refused by name.
TrackReading read_track_file(const std::string& path, std::optional<double> start_hint);

}  // namespace cw::frames

#pragma once
// Reads the fixes of an NMEA 0183 log: RMC sentences, with GGA for the fix quality, or GGA alone.

#include <optional>
#include <string>

#include "tools/frames/track.h"

namespace cw::frames {

// Reads a log line by line (LF or CR LF). Only sentences "$ttRMC" and "$ttGGA" of any talker tt
// count; other sentences with a sound checksum are passed over. A line that is not a sentence
// "$...*hh" with the right checksum, or an RMC or GGA whose fields cannot be read, is a bad
// sentence: left out and counted. Blank lines are passed over.
//
// When the log holds any RMC sentence, each valid RMC (status A, mode other than N) is a fix;
// a GGA of the same time of day with fix quality 0 makes it void, as does RMC status V. Without
// RMC sentences each GGA of quality 1 or more is a fix; GGA carries no date, so the date is taken
// from `start_hint` (the video's start, seconds since the epoch): the first fix falls on the day,
// of the start's UTC day and the days either side, that puts it nearest the start, and a time of
// day more than 12 hours below the one before it rolls over to the next day. Without a hint such
// a log is refused with a message saying to give the start. A log without a single sound
// sentence is refused at its first line that is not blank.
TrackReading read_nmea(const std::string& text, const std::string& file_name,
                       std::optional<double> start_hint);

}  // namespace cw::frames

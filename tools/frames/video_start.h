#pragma once
// When a video began, as its container says.

#include <optional>
#include <string>

namespace cw::frames {

// What libavformat finds in a video file.
struct ContainerFacts {
  bool opened = false;                 // the container could be opened and read
  std::optional<double> creation_utc;  // its creation_time tag, seconds since the epoch
  std::string problem;                 // why it did not open
};

// Opens the container with FFmpeg's libavformat and reads the "creation_time" tag of the file or,
// failing that, of its first stream that has one (MP4/MOV write it in both). A tag that is not an
// ISO 8601 time with a zone counts as none; so does the zero time of a camera whose clock was
// never set (1904-01-01 or 1970-01-01).
ContainerFacts read_container(const std::string& path);

// Keeps FFmpeg's own log quiet: a broken file is reported in this program's own words.
void quiet_ffmpeg_log();

}  // namespace cw::frames

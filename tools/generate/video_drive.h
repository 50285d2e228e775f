#pragma once
// A generated drive: a video through a seed's town that approaches one crossing after another,
// with the GPS track of the drive as GPX and as an NMEA log, and the truth of which frames show
// which crossing.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

namespace cw::tools {

struct DriveOptions {
  cv::Size frame_size{1280, 720};  // 320 x 180 to 3840 x 2160
  int fps = 30;                    // 1 to 120
  int crossings = 4;               // 1 to 50
};

// Reads the drive's own options: "--frame-size WxH", "--fps N", "--crossings N". Returns true
// when `option` is one of them and `value` was read into `options`; false when it is none of
// them. Throws std::invalid_argument, with the message to show, for a value out of range.
bool read_drive_option(const std::string& option, const std::string& value, DriveOptions& options);

// One crossing of the drive.
struct DriveCrossing {
  int stripes = 0;
  long long first_frame = 0, last_frame = 0;  // the frames that show it whole, inclusive
  // The frame at which the camera sees it as a photo of the generated surveys frames it (the
  // view the templates were cut from), and the camera's position there.
  long long view_frame = 0;
  double view_latitude = 0, view_longitude = 0;
  double latitude = 0, longitude = 0;  // the middle of the painted band on the road
};

struct DriveReport {
  long long frames = 0;
  double start_utc = 0;  // the first frame's time, seconds since the epoch
  std::vector<DriveCrossing> crossings;
  std::vector<std::string> files;  // every file written, in writing order
};

// Writes under root (created if missing; an existing folder must be empty or an earlier
// generated workspace, whose generated entries are replaced):
//   video/drive.avi         MJPEG video of frame_size at fps; the camera drives the town's
//                           streets at a steady speed, stops once for 3 s, and approaches
//                           each crossing on a straight street; between two crossings the
//                           frames show the street without one
//   video/drive.gpx         GPX 1.1 track, one fix a second, from before the first frame to
//                           after the last, with a receiver's error of under a metre
//   video/drive.nmea        the same fixes as an NMEA 0183 log (GGA and RMC sentences)
//   video/start.txt         the first frame's time, ISO 8601 UTC with milliseconds
//   video_truth.csv         one line per crossing (DriveCrossing)
//   input/config.json, input/template/*.JPG (cut from other scenes framed like the crossings'
//   views), an empty input/crosswalk/, output/, run/ and the marker.
// The same seed and options give byte-identical files. Throws std::invalid_argument for options
// out of range and std::runtime_error when root is in the way or a write fails.
DriveReport write_video_workspace(const std::string& root, std::uint64_t seed,
                                  const DriveOptions& options,
                                  const std::function<void(const std::string&)>& on_file = {});

}  // namespace cw::tools

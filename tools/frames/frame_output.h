#pragma once
// What a chosen frame becomes: a JPEG photo named after its video and frame, carrying its
// position and time as the generated photos do, and a row of ../input/frames.csv.

#include <opencv2/core.hpp>
#include <string>

#include "tools/frames/frame_choice.h"

namespace cw::frames {

// "<video base name>_<frame number>.JPG", the number zero-padded to 6 digits, or to as many as
// the video's last frame number needs: "drive.mp4", frame 42 -> "drive_000042.JPG".
std::string photo_name(const std::string& video_path, long long frame, long long frame_count);

// The clock the camera's own time is shown on.
struct CameraClock {
  double offset_s = 0;   // added to the camera's time to give the track's (--offset)
  int zone_minutes = 0;  // local clock minus UTC of the camera's time (the start's zone)
};

// The frame as a JPEG at OpenCV's default quality, with the Exif block of the generated photos
// right after the start-of-image marker: GPS latitude and longitude with their references, GPS
// date and time stamp (UTC, whole seconds, truncated), and DateTimeOriginal on the camera's
// clock (the frame's time less the offset, in the zone of the start).
std::string photo_jpeg(const cv::Mat& frame, const LookedFrame& looked, const CameraClock& clock);

// One line of frames.csv, with its line end.
struct FramesRow {
  std::string photo;  // file name in ../input/crosswalk/
  std::string video;  // the video as it was given
  long long frame = 0;
  double utc_seconds = 0;
  GeoPoint position;
  double score = 0;
};
inline constexpr const char* kFramesCsvHeader = "photo,video,frame,time,latitude,longitude,score\n";
// photo and video quoted when they hold a comma, a quote or a line end (RFC 4180); the time
// in UTC with milliseconds, the position with 7 decimals, the score with 4.
std::string frames_csv_row(const FramesRow& row);

}  // namespace cw::frames

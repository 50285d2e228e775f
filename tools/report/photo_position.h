#pragma once
// Where and when a photo was taken, from the GPS fields of its Exif block.

#include <optional>
#include <string>
#include <string_view>

namespace cw::tools {

// A photo's position on WGS 84 and the time it was taken.
struct PhotoPosition {
  double latitude = 0;   // degrees, -90 to 90, north positive
  double longitude = 0;  // degrees, -180 to 180, east positive
  // ISO 8601: the GPS date and time in UTC ("2024-05-01T09:12:30Z") where the block has both,
  // else DateTimeOriginal on the camera's clock, without a zone ("2024-05-01T18:12:30"); empty
  // when neither can be read.
  std::string taken;
};

// The position, or why there is none (a missing, truncated or damaged Exif block, no GPS fields,
// a degree value out of range, a reference that is not N/S or E/W, a zero denominator, a fix the
// receiver marked void).
struct PositionReading {
  std::optional<PhotoPosition> position;
  std::string problem;  // set when there is no position
};

// Reads the Exif block of the image file at `path` with Exiv2. Never throws.
PositionReading read_photo_position(const std::string& path);
// The same for an image held in memory.
PositionReading read_photo_position_from_bytes(std::string_view bytes);

}  // namespace cw::tools

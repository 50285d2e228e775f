#pragma once
// The Exif block a camera with a GPS receiver writes: position, GPS time and the camera's own
// time of the shot. No orientation tag, so that decoders show the pixels as stored.

#include <string>

#include "tools/generate/survey_route.h"

namespace cw::tools {

// The APP1 segment (marker, length, "Exif\0\0" and a little-endian TIFF structure) holding
// GPSLatitude/Ref, GPSLongitude/Ref, GPSTimeStamp, GPSDateStamp (UTC) and DateTimeOriginal (the
// local clock). Angles are written as degrees, minutes and seconds in thousandths.
std::string gps_exif_segment(const SurveyFix& fix);

// `jpeg` with `segment` inserted right after its start-of-image marker; the compressed image
// data are untouched. Throws std::invalid_argument when `jpeg` does not begin with that marker.
std::string insert_after_start_of_image(const std::string& jpeg, const std::string& segment);

}  // namespace cw::tools

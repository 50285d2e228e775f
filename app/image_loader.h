#pragma once
// The photo folders: which files count as photos, their base names, and decoding them.

#include <opencv2/core.hpp>
#include <string>
#include <vector>

#include "common/named_image.h"

namespace cw::app {

// True for names ending in ".JPG" in any letter case ("x.JPG", "y.jpg", "z.Jpg"), except names
// beginning with a dot (".x.JPG", and ".JPG" itself).
bool is_photo_file_name(const std::string& file_name);

// The file name less its final extension: "road_12.JPG" -> "road_12", "a.b.jpg" -> "a.b".
std::string base_name(const std::string& file_name);

// The photo file names of `folder_path`, in directory-listing order (not sorted). Subfolders are
// neither searched nor listed; a missing folder gives an empty list.
std::vector<std::string> list_photo_files(const std::string& folder_path);

// Decodes `path` with OpenCV's imread in its default colour mode: 8-bit, 3 channels,
// blue-green-red, grey files expanded, JPEGs turned upright by their orientation tag. Empty when
// the file does not decode; throws OutOfMemory when an allocation fails, which imread either
// throws or (inside the JPEG decoder) reports as an empty image: the caller tells the two apart.
cv::Mat decode_image(const std::string& path);

// Says that the listed file `path` does not decode and is skipped.
void warn_undecodable(const std::string& path);

// Decodes the listed files as 8-bit, 3-channel blue-green-red images (grey files expanded,
// JPEGs turned upright by their orientation tag) under a progress display on standard error,
// one after the other. A file that does not decode is reported by a warning and skipped; an
// allocation failure throws OutOfMemory. The templates are loaded so, and held for the run.
std::vector<NamedImage> image_read(const std::string& folder_path);

}  // namespace cw::app

#pragma once
// A photo of a run as the check before it found it: what the run needs to process it later,
// without holding its pixels.

#include <cstdint>
#include <opencv2/core/types.hpp>
#include <string>

namespace cw {

// What identifies a file's content without reading it: its size and modification time.
struct FileStamp {
  std::uintmax_t bytes = 0;
  std::int64_t modified_ns = 0;
  bool operator==(const FileStamp& o) const {
    return bytes == o.bytes && modified_ns == o.modified_ns;
  }
  bool operator!=(const FileStamp& o) const { return !(*this == o); }
};

// A photo that decoded in the check.
struct PhotoFile {
  std::string name;  // base name: every output of the photo is named by it
  std::string path;  // folder path and file name
  cv::Size size;     // width and height as decoded (turned upright by its Exif orientation)
  FileStamp stamp;   // as it was before the check decoded it
};

}  // namespace cw

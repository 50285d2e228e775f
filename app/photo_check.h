#pragma once
// The check before a run: every listed photo is decoded once, side by side, to learn whether it
// decodes and how large it is; only its size is kept. The run's workers decode each photo again
// when they reach it, so that no more photos are in memory than are being worked on.

#include <cstdint>
#include <opencv2/core.hpp>
#include <optional>
#include <string>
#include <vector>

#include "common/memory_budget.h"

namespace cw::app {

// What identifies a file's content without reading it: its size and modification time.
struct FileStamp {
  std::uintmax_t bytes = 0;
  std::int64_t modified_ns = 0;
  bool operator==(const FileStamp& o) const {
    return bytes == o.bytes && modified_ns == o.modified_ns;
  }
  bool operator!=(const FileStamp& o) const { return !(*this == o); }
};

// The stamp of the file at `path` now; nullopt when it cannot be read.
std::optional<FileStamp> file_stamp(const std::string& path);

// A photo that decoded in the check.
struct PhotoFile {
  std::string name;  // base name: every output of the photo is named by it
  std::string path;  // folder path and file name
  cv::Size size;     // width and height as decoded (turned upright by its Exif orientation)
  FileStamp stamp;   // as it was before the check decoded it
};

// Decodes `path` with OpenCV's imread in its default colour mode: 8-bit, 3 channels,
// blue-green-red, grey files expanded, JPEGs turned upright by their orientation tag. Empty when
// the file does not decode; throws OutOfMemory when an allocation fails, which imread either
// throws or (inside the JPEG decoder) reports as an empty image: the caller tells the two apart.
cv::Mat decode_image(const std::string& path);

// Memory that decoding a photo of `size` needs: the image and, when its orientation turns it,
// a second copy.
std::uint64_t decoding_bytes(cv::Size size);

// Checks the files `files` of `folder` (a path ending in "/"), given in listing order: decodes
// each in full on up to `threads` threads, each decode charged to `budget` from the size in the
// file's header (a file without a readable JPEG header is decoded alone), under a progress
// display. Every file that does not decode is reported by a warning, in listing order, once all
// are checked; the others come back in listing order. Throws OutOfMemory.
std::vector<PhotoFile> check_photos(const std::string& folder,
                                    const std::vector<std::string>& files, MemoryBudget& budget,
                                    unsigned threads);

}  // namespace cw::app

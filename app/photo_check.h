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
#include "common/photo_file.h"

namespace cw::app {

// The stamp of the file at `path` now; nullopt when it cannot be read.
std::optional<FileStamp> file_stamp(const std::string& path);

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

// The checked photo decoded again, by the worker that processes it. Empty when the file no
// longer decodes because it changed since the check; when it is unchanged, imread's empty image
// can only mean that memory ran out, and OutOfMemory is thrown.
cv::Mat decode_checked_photo(const PhotoFile& photo);

}  // namespace cw::app

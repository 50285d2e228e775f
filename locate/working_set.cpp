#include "locate/working_set.h"

#include <algorithm>

namespace cw::locate {
namespace {

constexpr std::uint64_t kMiB = std::uint64_t{1024} * 1024;

std::uint64_t pixels(cv::Size s) {
  return static_cast<std::uint64_t>(std::max(s.width, 0)) *
         static_cast<std::uint64_t>(std::max(s.height, 0));
}

// Measured: 51 to 53 bytes per photo pixel for one TM_CCOEFF_NORMED match of a 3-channel photo
// at 640 x 480 to 4000 x 3000, whatever the template's size; the stages after it peak at about
// 20 bytes per pixel, the diagnostic images included.
constexpr std::uint64_t kMatchingBytesPerPixel = 56;
constexpr std::uint64_t kDecodedBytesPerPixel = 3;
// libjpeg's own buffers, the results line, the corner file, the progress display.
constexpr std::uint64_t kPerPhotoOverhead = 16 * kMiB;

}  // namespace

std::uint64_t WorkingSetModel::matching(cv::Size photo) {
  return kMatchingBytesPerPixel * pixels(photo) + 4 * kMiB;
}

std::uint64_t WorkingSetModel::photo(cv::Size photo) {
  return (kDecodedBytesPerPixel + kMatchingBytesPerPixel) * pixels(photo) + kPerPhotoOverhead;
}

std::uint64_t WorkingSetModel::waiting(cv::Size photo, bool save_image) {
  constexpr std::uint64_t kRecordBytes = std::uint64_t{64} * 1024;
  return (save_image ? kDecodedBytesPerPixel * pixels(photo) : 0) + kRecordBytes;
}

}  // namespace cw::locate

#pragma once
// How much memory a photo needs at each step of a run: what the memory budget of the run's
// workers is planned and charged with.

#include <cstdint>
#include <opencv2/core.hpp>

namespace cw::locate {

// Bytes of memory, measured on OpenCV 4.6 and rounded up; the matching of one template against a
// photo (matchTemplate with a normed measure: the photo's integral images in double precision
// and the float result) is the largest single need.
struct WorkingSetModel {
  // One more template matched against the photo beside the first.
  static std::uint64_t matching(cv::Size photo);
  // Everything one worker holds for one photo: the decoded photo, the matching buffers of one
  // template at a time, and the stage images after them (smaller than the matching buffers).
  static std::uint64_t photo(cv::Size photo);
  // What a photo that has finished ahead of an earlier one keeps until its records are written:
  // its decoded image when the outline is to be drawn on it, otherwise next to nothing.
  static std::uint64_t waiting(cv::Size photo, bool save_image);
};

}  // namespace cw::locate

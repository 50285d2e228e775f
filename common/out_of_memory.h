#pragma once
// Running out of memory is a failure of the run, never of one photo: it must not be mistaken for a
// photo that does not decode or cannot be measured.

#include <exception>
#include <new>
#include <opencv2/core.hpp>
#include <stdexcept>
#include <string>

namespace cw {

// The run stops: memory is exhausted. The text says where, without the "out of memory" prefix
// that the reporter adds.
class OutOfMemory : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// True for the ways an allocation failure surfaces: std::bad_alloc, OpenCV's own allocation
// failure (cv::Exception with code StsNoMem), and OutOfMemory itself.
inline bool is_out_of_memory(const std::exception& e) {
  if (dynamic_cast<const std::bad_alloc*>(&e) != nullptr) return true;
  if (dynamic_cast<const OutOfMemory*>(&e) != nullptr) return true;
  const auto* cv_error = dynamic_cast<const cv::Exception*>(&e);
  return cv_error != nullptr && cv_error->code == cv::Error::StsNoMem;
}

// Throws OutOfMemory with `where` in front of the text of `e` when `e` is an allocation failure,
// so that the message says what the run was doing; returns otherwise, and the caller handles
// every other failure its own way.
inline void rethrow_if_out_of_memory(const std::exception& e, const std::string& where) {
  if (is_out_of_memory(e)) throw OutOfMemory(where + ": " + e.what());
}

}  // namespace cw

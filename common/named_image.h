#pragma once
// A decoded photo or template together with the base name that names all of its outputs.

#include <opencv2/core/mat.hpp>
#include <string>

namespace cw {

struct NamedImage {
  std::string name;  // file name without folder and final extension: "a.b.JPG" -> "a.b"
  cv::Mat image;     // 8-bit, 3 channels, blue-green-red, full resolution as decoded
};

}  // namespace cw

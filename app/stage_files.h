#pragma once
// Writing and reading the files of the output tree, with failures reported instead of thrown.

#include <opencv2/core.hpp>
#include <stdexcept>
#include <string>

#include "app/output_tree.h"

namespace cw::app {

// A failure that ends the run: the results file cannot be created or written, so a finished
// photo's line would be lost.
class RunAborted : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Applies the folder rule to `stage`, then writes `image` as "<stage>/<base_name>.jpg" (JPEG at
// OpenCV's default quality). A failure is reported by a warning; the run goes on.
bool write_stage_image(const OutputTree& tree, const char* stage, const std::string& base_name,
                       const cv::Mat& image);

// Reads "<stage>/<base_name>.jpg" back as a 3-channel colour image; empty when it cannot.
cv::Mat read_stage_image(const OutputTree& tree, const char* stage, const std::string& base_name);

// Applies the folder rule to `stage`, then creates or replaces "<stage>/<base_name><extension>"
// holding exactly `text`. A failure is reported by a warning.
bool write_stage_text(const OutputTree& tree, const char* stage, const std::string& base_name,
                      const char* extension, const std::string& text);

// Creates the results file, or empties it. Throws RunAborted when that is impossible.
void empty_results_file(const OutputTree& tree);

// Opens the results file for appending, writes `line` and closes it. Throws RunAborted when the
// line cannot be written completely.
void append_results_line(const OutputTree& tree, const std::string& line);

}  // namespace cw::app

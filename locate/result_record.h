#pragma once
// The records of one photo's outcome: its results line, its window outline and its corner file.

#include <opencv2/core.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "locate/crop_window.h"
#include "locate/locator.h"
#include "measure/count_result.h"

namespace cw::locate {

// The fixed pieces of a results line, for its writer here and for whoever reads the file back.
inline constexpr std::string_view kCountLabel = " => 横断歩道本数:";
inline constexpr std::string_view kCountUnit = "本";
inline constexpr std::string_view kRateLabel = "\u3000摩耗率:";  // an ideographic space first
inline constexpr std::string_view kErrorMark = "ERROR";

// The wear rate as printed: the integer 0 gives "0"; a double w is rounded to hundredths
// (w * 100 rounded half to even) and written with two decimals, a final 0 dropped: 12.3 gives
// "12.3", 12.345 gives "12.34", 0.375 gives "0.38", 100.0 gives "100.0", 0.004 gives "0.0".
std::string wear_rate_text(const measure::WearRate& rate);

// The photo's line in the results file, ending in "\n". A success reads
// "P1 => 横断歩道本数:  7本　摩耗率:  12.3%"; every error outcome reads
// "P1 => 横断歩道本数:ERROR本　摩耗率:ERROR " (with the trailing space).
std::string results_line(const std::string& base_name, const measure::CountResult& result);

// The base name of `line` (without its line end) when it is a line as results_line writes them,
// judged by the labels and fields after the name alone, whatever bytes the name holds; nullopt
// for any other text.
std::optional<std::string> results_line_name(std::string_view line);

// The corner file: the window's corners clockwise from the top-left as an indented JSON list of
// {"x", "y"} records, 18 lines, no line feed after the final "]".
std::string corner_file_text(const CropWindow& window);

// Draws the red outline of the template box (thickness 8) onto `image`.
void draw_template_box(cv::Mat& image, const TemplateBox& box);

// Draws the red outline of the window (thickness 8) onto `image`, through the corners as they
// stand: x_max and y_max are excluded ends, so the right and bottom edges lie one pixel beyond
// the crop.
void draw_window_outline(cv::Mat& image, const CropWindow& window);

}  // namespace cw::locate

#include "locate/result_record.h"

#include <cmath>
#include <cstdio>
#include <opencv2/imgproc.hpp>

namespace cw::locate {
namespace {

const cv::Scalar kRed(0, 0, 255);
constexpr int kOutlineThickness = 8;

// `text` right-aligned in a field of `width` characters; a longer text keeps its length.
std::string right_aligned(const std::string& text, std::size_t width) {
  return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Removes `suffix` from the end of `text`; false when `text` does not end in it.
bool strip_suffix(std::string_view& text, std::string_view suffix) {
  if (text.size() < suffix.size() || text.substr(text.size() - suffix.size()) != suffix) {
    return false;
  }
  text.remove_suffix(suffix.size());
  return true;
}

// Removes a field right-aligned in `width` characters from the end of `text`: the text that
// `valid` accepts, taken from the characters that `part` accepts, and as many spaces before it
// as the width asks. False when `text` does not end in such a field.
template <typename Part, typename Valid>
bool strip_field(std::string_view& text, std::size_t width, Part part, Valid valid) {
  std::size_t n = 0;
  while (n < text.size() && part(text[text.size() - 1 - n])) ++n;
  if (n == 0 || !valid(text.substr(text.size() - n))) return false;
  text.remove_suffix(n);
  for (std::size_t pad = n; pad < width; ++pad) {
    if (!strip_suffix(text, " ")) return false;
  }
  return true;
}

bool is_count_text(std::string_view t) { return t.size() == 1 || t[0] != '0'; }

// "0", or digits, a point and one or two digits, as wear_rate_text writes them.
bool is_rate_text(std::string_view t) {
  if (t == "0") return true;
  const std::size_t point = t.find('.');
  if (point == std::string_view::npos || point == 0 || t.find('.', point + 1) != t.npos) {
    return false;
  }
  const std::size_t decimals = t.size() - point - 1;
  return (decimals == 1 || decimals == 2) && (point == 1 || t[0] != '0');
}

void draw_closed_path(cv::Mat& image, const cv::Point (&corners)[4]) {
  for (int i = 0; i < 4; ++i) {
    cv::line(image, corners[i], corners[(i + 1) % 4], kRed, kOutlineThickness, cv::LINE_8);
  }
}

}  // namespace

std::string wear_rate_text(const measure::WearRate& rate) {
  if (rate.is_integer_zero()) return "0";
  // nearbyint rounds in the default mode, to nearest with halves to even.
  const double hundredths = std::nearbyint(rate.value() * 100.0);
  const double r = hundredths / 100.0;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f", r);
  std::string text = buf;
  // Two decimals are the shortest text that reads back as r unless the second one is 0.
  if (text.size() >= 2 && text.back() == '0' && text[text.size() - 2] != '.') text.pop_back();
  return text;
}

std::string results_line(const std::string& base_name, const measure::CountResult& result) {
  std::string line = base_name;
  line += kCountLabel;
  if (!result.ok()) {
    line += kErrorMark;
    line += kCountUnit;
    line += kRateLabel;
    line += kErrorMark;
    return line + " \n";
  }
  line += right_aligned(std::to_string(result.cw_num()), 3);
  line += kCountUnit;
  line += kRateLabel;
  line += right_aligned(wear_rate_text(result.wear_rate()), 6);
  line += "%\n";
  return line;
}

std::optional<std::string> results_line_name(std::string_view line) {
  std::string_view rest = line;
  std::string error_tail(kCountLabel);
  error_tail += kErrorMark;
  error_tail += kCountUnit;
  error_tail += kRateLabel;
  error_tail += kErrorMark;
  error_tail += " ";
  if (!strip_suffix(rest, error_tail)) {
    const auto rate_part = [](char c) { return is_digit(c) || c == '.'; };
    if (!strip_suffix(rest, "%") || !strip_field(rest, 6, rate_part, is_rate_text) ||
        !strip_suffix(rest, kRateLabel) || !strip_suffix(rest, kCountUnit) ||
        !strip_field(rest, 3, is_digit, is_count_text) || !strip_suffix(rest, kCountLabel)) {
      return std::nullopt;
    }
  }
  if (rest.empty()) return std::nullopt;
  return std::string(rest);
}

std::string corner_file_text(const CropWindow& w) {
  const cv::Point corners[4] = {
      {w.x_min, w.y_min}, {w.x_max, w.y_min}, {w.x_max, w.y_max}, {w.x_min, w.y_max}};
  std::string text = "[\n";
  for (int i = 0; i < 4; ++i) {
    text += "    {\n";
    text += "        \"x\": " + std::to_string(corners[i].x) + ",\n";
    text += "        \"y\": " + std::to_string(corners[i].y) + "\n";
    text += i < 3 ? "    },\n" : "    }\n";
  }
  text += "]";
  return text;
}

void draw_template_box(cv::Mat& image, const TemplateBox& box) {
  const cv::Point tl = box.top_left;
  const cv::Point br = box.bottom_right;
  const cv::Point path[4] = {tl, {tl.x, br.y}, br, {br.x, tl.y}};
  draw_closed_path(image, path);
}

void draw_window_outline(cv::Mat& image, const CropWindow& w) {
  const cv::Point path[4] = {
      {w.x_min, w.y_min}, {w.x_min, w.y_max}, {w.x_max, w.y_max}, {w.x_max, w.y_min}};
  draw_closed_path(image, path);
}

}  // namespace cw::locate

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

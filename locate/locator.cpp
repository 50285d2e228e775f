#include "locate/locator.h"

#include <opencv2/imgproc.hpp>

namespace cw::locate {

bool smaller_is_better(int method) {
  return method == cv::TM_SQDIFF || method == cv::TM_SQDIFF_NORMED;
}

TemplateMatch match_template(const cv::Mat& photo, const cv::Mat& templ, int method) {
  cv::Mat result;
  cv::matchTemplate(photo, templ, result, method);
  double min_value = 0.0;
  double max_value = 0.0;
  cv::Point min_loc;
  cv::Point max_loc;
  cv::minMaxLoc(result, &min_value, &max_value, &min_loc, &max_loc);
  if (smaller_is_better(method)) return TemplateMatch{min_value, min_loc};
  return TemplateMatch{max_value, max_loc};
}

std::optional<TemplateBox> locate_crossing(const cv::Mat& photo,
                                           const std::vector<NamedImage>& templates, int method) {
  std::optional<TemplateBox> best_box;
  double best_score = 0.0;
  for (const NamedImage& t : templates) {
    const cv::Mat& templ = t.image;
    if (templ.empty() || templ.cols > photo.cols || templ.rows > photo.rows) continue;
    const TemplateMatch m = match_template(photo, templ, method);
    // Strict comparison: among equal scores the earlier template keeps the box.
    const bool better = !best_box.has_value() ||
                        (smaller_is_better(method) ? m.score < best_score : m.score > best_score);
    if (better) {
      best_score = m.score;
      best_box = TemplateBox{m.location, m.location + cv::Point(templ.cols, templ.rows)};
    }
  }
  return best_box;
}

}  // namespace cw::locate

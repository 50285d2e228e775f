#include "locate/locator.h"

#include <algorithm>

#include <opencv2/imgproc.hpp>

namespace cw::locate {

std::string to_string(LocateError e) {
  switch (e) {
    case LocateError::kNoUsableTemplate:
      return "no template fits inside the photo";
    case LocateError::kEmptyWindow:
      return "the crop window is empty";
  }
  return "unknown error";
}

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

bool template_fits(const cv::Mat& templ, cv::Size photo_size) {
  return !templ.empty() && templ.cols <= photo_size.width && templ.rows <= photo_size.height;
}

TemplateMatches match_templates(const cv::Mat& photo, const std::vector<NamedImage>& templates,
                                int method) {
  TemplateMatches matches;
  matches.reserve(templates.size());
  for (const NamedImage& t : templates) {
    if (template_fits(t.image, photo.size())) {
      matches.emplace_back(match_template(photo, t.image, method));
    } else {
      matches.emplace_back(std::nullopt);
    }
  }
  return matches;
}

std::optional<std::size_t> best_template(const TemplateMatches& matches, int method) {
  std::optional<std::size_t> best;
  double best_score = 0.0;
  for (std::size_t i = 0; i < matches.size(); ++i) {
    if (!matches[i]) continue;
    const double score = matches[i]->score;
    // Strict comparison: among equal scores the earlier template stays the best.
    const bool better =
        !best.has_value() || (smaller_is_better(method) ? score < best_score : score > best_score);
    if (better) {
      best_score = score;
      best = i;
    }
  }
  return best;
}

TemplateBox template_box(const TemplateMatch& match, const cv::Mat& templ) {
  return TemplateBox{match.location, match.location + cv::Point(templ.cols, templ.rows)};
}

std::optional<TemplateBox> best_template_box(const TemplateMatches& matches,
                                             const std::vector<NamedImage>& templates, int method) {
  const std::size_t usable = std::min(matches.size(), templates.size());
  const std::optional<std::size_t> best = best_template(
      TemplateMatches(matches.begin(), matches.begin() + static_cast<long>(usable)), method);
  if (!best) return std::nullopt;
  return template_box(*matches[*best], templates[*best].image);
}

std::optional<TemplateBox> locate_crossing(const cv::Mat& photo,
                                           const std::vector<NamedImage>& templates, int method) {
  return best_template_box(match_templates(photo, templates, method), templates, method);
}

}  // namespace cw::locate

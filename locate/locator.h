#pragma once
// Finds the crossing in a photo: the best-matching template and its box.

#include <cstddef>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <optional>
#include <string>
#include <vector>

#include "common/named_image.h"

namespace cw::locate {

// Why a photo's crossing could not be located; the photo then gets no measurement.
enum class LocateError {
  kNoUsableTemplate,  // no template fits inside the photo
  kEmptyWindow,       // the crop window holds no pixel
};

// Text for warnings, e.g. "the crop window is empty".
std::string to_string(LocateError e);

// The template box in photo coordinates: top_left is where the template matches best,
// bottom_right = top_left + (template width, template height), one past the last column and row.
struct TemplateBox {
  cv::Point top_left;
  cv::Point bottom_right;
};

// The six template-matching measures, in the order by which they are referred to; the run uses
// entry 1, TM_CCOEFF_NORMED.
inline constexpr int methods[6] = {cv::TM_CCOEFF,       cv::TM_CCOEFF_NORMED, cv::TM_CCORR,
                                   cv::TM_CCORR_NORMED, cv::TM_SQDIFF,        cv::TM_SQDIFF_NORMED};

// True for the two squared-difference measures, where a smaller value is a better match.
bool smaller_is_better(int method);

// The best value of one template's matching result and where it lies.
struct TemplateMatch {
  double score = 0.0;
  cv::Point location;
};

// Matches `templ` against `photo` with `method` (one of the six cv::TM_* measures) at full
// resolution and returns its best score: the minimum for TM_SQDIFF and TM_SQDIFF_NORMED, the
// maximum otherwise, at the first occurrence in row-major order.
TemplateMatch match_template(const cv::Mat& photo, const cv::Mat& templ, int method);

// True when `templ` is a usable template for a photo of `photo_size`: not empty, and no wider
// and no higher than the photo.
bool template_fits(const cv::Mat& templ, cv::Size photo_size);

// The best match of each template, in template order; std::nullopt for a template that does
// not fit the photo.
using TemplateMatches = std::vector<std::optional<TemplateMatch>>;

// Matches the templates one after the other.
TemplateMatches match_templates(const cv::Mat& photo, const std::vector<NamedImage>& templates,
                                int method);

// The index of the best of `matches` (one per template, in list order): the largest score, or
// the smallest for the squared-difference measures, ties going to the earlier template.
// std::nullopt when no template fits. However the matches were computed, the choice is the same.
std::optional<std::size_t> best_template(const TemplateMatches& matches, int method);

// The box of a match of `templ`: from its location, as wide and high as the template.
TemplateBox template_box(const TemplateMatch& match, const cv::Mat& templ);

// The box of the best of `matches` (one per template of `templates`, see best_template).
std::optional<TemplateBox> best_template_box(const TemplateMatches& matches,
                                             const std::vector<NamedImage>& templates, int method);

// The box of the best template among `templates`, in list order, ties going to the earlier
// template. Templates wider or higher than the photo take no part; std::nullopt when none fits.
std::optional<TemplateBox> locate_crossing(const cv::Mat& photo,
                                           const std::vector<NamedImage>& templates, int method);

}  // namespace cw::locate

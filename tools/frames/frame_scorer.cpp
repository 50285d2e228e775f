#include "tools/frames/frame_scorer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <opencv2/imgproc.hpp>

#include "locate/locator.h"

namespace cw::frames {
namespace {

constexpr int kTrials = 2 * kScaleSteps + 1;

double trial_scale(int i) { return std::pow(kScaleStep, i - kScaleSteps); }

cv::Size scaled_size(cv::Size size, double scale) {
  return cv::Size(std::max(1, static_cast<int>(std::lround(size.width * scale))),
                  std::max(1, static_cast<int>(std::lround(size.height * scale))));
}

cv::Mat scaled(const cv::Mat& image, double scale) {
  if (scale == 1.0) return image;
  cv::Mat out;
  cv::resize(image, out, scaled_size(image.size(), scale), 0, 0,
             scale < 1.0 ? cv::INTER_AREA : cv::INTER_LINEAR);
  return out;
}

// The best finite score of the templates on `frame`; kNoScore when none fits. A flat frame gives
// NaN or infinite scores: it shows nothing.
double best_score(const cv::Mat& frame, const std::vector<NamedImage>& templates) {
  double best = kNoScore;
  for (const std::optional<locate::TemplateMatch>& m :
       locate::match_templates(frame, templates, locate::methods[1])) {
    if (m && std::isfinite(m->score)) best = std::max(best, m->score);
  }
  return best;
}

}  // namespace

FrameScorer::FrameScorer(const std::vector<NamedImage>& templates, cv::Size frame_size) {
  if (frame_size.width > kScoringWidth) {
    reduction_ = static_cast<double>(kScoringWidth) / frame_size.width;
  }
  reduced_frame_ = reduction_ < 1.0 ? scaled_size(frame_size, reduction_) : frame_size;
  // As in the run, a template larger than the frame at its own size takes no part, at any size.
  std::vector<NamedImage> fitting;
  for (const NamedImage& t : templates) {
    if (locate::template_fits(scaled(t.image, reduction_), reduced_frame_)) fitting.push_back(t);
  }
  for (int i = 0; i <= kScaleSteps; ++i) {
    std::vector<NamedImage> set;
    for (const NamedImage& t : fitting) {
      set.push_back({t.name, scaled(t.image, reduction_ * trial_scale(i))});
    }
    templates_by_scale_.push_back(std::move(set));
  }
}

int FrameScorer::usable_templates() const {
  const std::vector<NamedImage>& own = templates_by_scale_.back();
  return static_cast<int>(std::count_if(own.begin(), own.end(), [&](const NamedImage& t) {
    return locate::template_fits(t.image, reduced_frame_);
  }));
}

FrameScore FrameScorer::score(const cv::Mat& frame) const {
  const cv::Mat small = scaled(frame, reduction_);
  std::array<double, kTrials> by_scale{};
  for (int i = 0; i < kTrials; ++i) {
    if (i <= kScaleSteps) {
      by_scale[i] = best_score(small, templates_by_scale_[static_cast<std::size_t>(i)]);
    } else {
      // A template grown by s matches what the frame shrunk by 1 / s shows.
      by_scale[i] = best_score(scaled(small, 1.0 / trial_scale(i)), templates_by_scale_.back());
    }
  }
  const int best =
      static_cast<int>(std::max_element(by_scale.begin(), by_scale.end()) - by_scale.begin());
  FrameScore s;
  s.score = by_scale[best];
  double step = 0.0;
  if (best > 0 && best < kTrials - 1 && by_scale[best - 1] > kNoScore &&
      by_scale[best + 1] > kNoScore) {
    const double before = by_scale[best - 1], here = by_scale[best], after = by_scale[best + 1];
    const double curvature = before - 2.0 * here + after;
    if (curvature < 0.0) step = std::clamp(0.5 * (before - after) / curvature, -0.5, 0.5);
  }
  s.scale = std::pow(kScaleStep, best - kScaleSteps + step);
  return s;
}

}  // namespace cw::frames

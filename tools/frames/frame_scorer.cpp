#include "tools/frames/frame_scorer.h"

#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>

#include "locate/locator.h"

namespace cw::frames {
namespace {

cv::Size reduced_size(cv::Size size, double scale) {
  return cv::Size(std::max(1, static_cast<int>(std::lround(size.width * scale))),
                  std::max(1, static_cast<int>(std::lround(size.height * scale))));
}

cv::Mat reduced(const cv::Mat& image, double scale) {
  if (scale >= 1.0) return image;
  cv::Mat out;
  cv::resize(image, out, reduced_size(image.size(), scale), 0, 0, cv::INTER_AREA);
  return out;
}

}  // namespace

FrameScorer::FrameScorer(const std::vector<NamedImage>& templates, cv::Size frame_size)
    : frame_size_(frame_size) {
  if (frame_size.width > kScoringWidth) {
    scale_ = static_cast<double>(kScoringWidth) / frame_size.width;
  }
  for (const NamedImage& t : templates) reduced_.push_back({t.name, reduced(t.image, scale_)});
}

int FrameScorer::usable_templates() const {
  const cv::Size size = scale_ < 1.0 ? reduced_size(frame_size_, scale_) : frame_size_;
  return static_cast<int>(std::count_if(reduced_.begin(), reduced_.end(), [&](const NamedImage& t) {
    return locate::template_fits(t.image, size);
  }));
}

double FrameScorer::score(const cv::Mat& frame) const {
  const cv::Mat small = reduced(frame, scale_);
  const int method = locate::methods[1];
  double best = kNoScore;
  for (const std::optional<locate::TemplateMatch>& m :
       locate::match_templates(small, reduced_, method)) {
    // A flat frame gives NaN or infinite scores; it shows nothing.
    if (m && std::isfinite(m->score)) best = std::max(best, m->score);
  }
  return best;
}

}  // namespace cw::frames

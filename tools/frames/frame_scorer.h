#pragma once
// How well the templates match a frame: the run's own measure on a reduced copy.

#include <opencv2/core.hpp>
#include <vector>

#include "common/named_image.h"

namespace cw::frames {

// Frames wider than this are scored at this width, the templates reduced by the same factor:
// matching costs the product of frame and template areas, so a 1920-pixel frame scores about
// 250 times faster at a quarter of its width, and a crossing that fills a good part of the
// picture keeps enough pixels to be told from a road without one.
inline constexpr int kScoringWidth = 480;

// A score below every real one, for a frame that no template fits.
inline constexpr double kNoScore = -2.0;

class FrameScorer {
 public:
  // `templates` at full resolution, for frames of `frame_size`.
  FrameScorer(const std::vector<NamedImage>& templates, cv::Size frame_size);

  // The best TM_CCOEFF_NORMED score (through the run's locator) of any template on the reduced
  // frame, from -1 to 1; kNoScore when no reduced template fits it. Safe to call from several
  // threads at once.
  double score(const cv::Mat& frame) const;

  double scale() const { return scale_; }
  // Templates that fit the reduced frame.
  int usable_templates() const;

 private:
  cv::Size frame_size_;
  double scale_ = 1.0;
  std::vector<NamedImage> reduced_;
};

}  // namespace cw::frames

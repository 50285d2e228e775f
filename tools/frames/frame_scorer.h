#pragma once
// How well the templates match a frame: the run's own measure on a reduced copy.

#include <opencv2/core.hpp>
#include <vector>

#include "common/named_image.h"

namespace cw::frames {

// Frames wider than this are scored at this width, the templates reduced by the same factor, so
// that a looked-at frame costs the same at any video size. A crossing that fills a good part of
// the picture keeps enough pixels to be told from a street without one: on ten generated drives
// 160 pixels found as many crossings, as near their views, as 240, in half the time.
inline constexpr int kScoringWidth = 160;

// A score below every real one, for a frame that no template fits.
inline constexpr double kNoScore = -2.0;

// The sizes, relative to their own, at which the templates are tried: powers of 1.12 from 0.64
// to 1.57. A crossing grows in the picture as the vehicle comes closer, and a template scores
// well only within about a tenth of its own scale, less than the change between two looked-at
// frames a few metres apart.
inline constexpr double kScaleStep = 1.12;
inline constexpr int kScaleSteps = 4;  // on either side of 1

// What the templates say of a frame: the best TM_CCOEFF_NORMED of any template at any trial
// scale (through the run's locator, on the reduced frame), and the scale, relative to the
// templates' own size, at which the crossing appears: where that best lies, refined between the
// trial scales by a parabola through the best three.
struct FrameScore {
  double score = kNoScore;  // -1 to 1; kNoScore when no template fits
  double scale = 1.0;
};

class FrameScorer {
 public:
  // `templates` at full resolution, for frames of `frame_size`. A template larger than the frame
  // takes no part, as in the run.
  FrameScorer(const std::vector<NamedImage>& templates, cv::Size frame_size);

  // Safe to call from several threads at once.
  FrameScore score(const cv::Mat& frame) const;

  double reduction() const { return reduction_; }
  // Templates that fit the reduced frame at their own size.
  int usable_templates() const;

 private:
  cv::Size reduced_frame_;
  double reduction_ = 1.0;
  // Per trial scale at or below 1, the reduced templates scaled by it; the larger scales shrink
  // the frame instead, which costs less than growing the templates.
  std::vector<std::vector<NamedImage>> templates_by_scale_;
};

}  // namespace cw::frames

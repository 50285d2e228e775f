#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "common/numeric.h"
#include "tools/generate/scene.h"

namespace cw::tools {

cv::Mat cut_template(const Scene& scene, cv::Size max_size, int bars, double margin) {
  if (max_size.width < 1 || max_size.height < 1) {
    throw std::invalid_argument("template size limit must be positive");
  }
  if (bars < 1) throw std::invalid_argument("a template shows at least one bar");
  if (!(margin >= 0.0 && margin <= 20.0)) throw std::invalid_argument("margin must be 0 to 20");
  // Bars from the middle of the crossing with their gaps and a strip of road above and below,
  // at the photo's own scale. A template shorter than the crossing matches crossings of any
  // greater length; the locator's window widens the match towards the whole crossing.
  const SceneParams& p = scene.params;
  const SceneTruth& t = scene.truth;
  const double period = t.stripe_width_px * (p.bar_width_m + p.gap_m) / p.bar_width_m;
  const double gap = period - t.stripe_width_px;
  const int shown = std::min(bars, t.stripes);
  double centre = scene.crossing_centre.x;
  if ((t.stripes - shown) % 2 != 0) centre += period / 2.0;  // keep whole bars in the cut
  const double half_w = (shown * period + 0.5 * gap) / 2.0;
  const double half_h = t.band_height_px * (0.5 + margin);
  cv::Rect region(cw::truncate_to_int(std::floor(centre - half_w)),
                  cw::truncate_to_int(std::floor(scene.crossing_centre.y - half_h)),
                  cw::truncate_to_int(std::ceil(2.0 * half_w)),
                  cw::truncate_to_int(std::ceil(2.0 * half_h)));
  region &= cv::Rect(0, 0, scene.bgr.cols, scene.bgr.rows);
  if (region.empty()) throw std::invalid_argument("scene has no crossing to cut");
  if (region.width > max_size.width) {
    region.x += (region.width - max_size.width) / 2;
    region.width = max_size.width;
  }
  if (region.height > max_size.height) {
    region.y += (region.height - max_size.height) / 2;
    region.height = max_size.height;
  }
  return scene.bgr(region).clone();
}

}  // namespace cw::tools

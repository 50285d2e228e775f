#include "locate/photo_stages.h"

namespace cw::locate {

StageParams stage_params(const Settings& s) {
  StageParams p;
  p.mask.gamma = s.gamma;
  p.mask.s_thresh = s.s_thresh;
  p.mask.num_morpho_iter = s.num_morpho_iter;
  p.count.dif_white_line = s.dif_white_line;
  p.count.standard_white_width = s.standard_white_width;
  p.count.width_ratio = s.width_ratio;
  p.count.standard_white = s.standard_white;
  return p;
}

Settings with_stage_params(const Settings& base, const StageParams& p) {
  Settings s = base;
  s.gamma = p.mask.gamma;
  s.s_thresh = p.mask.s_thresh;
  s.num_morpho_iter = p.mask.num_morpho_iter;
  s.dif_white_line = p.count.dif_white_line;
  s.standard_white_width = p.count.standard_white_width;
  s.width_ratio = p.count.width_ratio;
  s.standard_white = p.count.standard_white;
  return s;
}

}  // namespace cw::locate

#pragma once
// The nine values of the settings file, read once at start-up and read-only afterwards.

namespace cw {

struct Settings {
  double gamma = 0.0;                 // tone correction exponent is 1 / gamma; gamma > 0
  int num_morpho_iter = 0;            // dilations, then as many erosions; below 1 acts as 1
  double s_thresh = 0.0;              // saturation (0..255) above which a pixel counts as coloured
  double dif_white_line = 0.0;        // tolerated gap between the two longest runs, as a fraction
  double standard_white_width = 0.0;  // fraction of the stripe width a run must exceed
  double width_ratio = 0.0;           // fraction of the reference width ending the mean's runs
  double standard_white = 0.0;        // fraction of the axis white count a band row must reach
  bool save_json = false;             // write one corner file per photo
  bool save_image = false;            // write the diagnostic images of every stage
};

}  // namespace cw

#include "tools/figures/opinion_params.h"

#include <map>
#include <sstream>
#include <vector>

namespace cw::figures {

namespace {

std::vector<double> list_of(const std::string& text) {
  std::vector<double> out;
  std::stringstream s(text);
  std::string item;
  while (std::getline(s, item, ',')) out.push_back(std::stod(item));
  return out;
}
}  // namespace

bool set_opinion_param(measure::SecondOpinionParams& p, const std::string& assignment) {
  const std::size_t eq = assignment.find('=');
  if (eq == std::string::npos) return false;
  const std::string key = assignment.substr(0, eq), value = assignment.substr(eq + 1);
  const std::map<std::string, double*> reals = {
      {"bright_share", &p.bright_share},
      {"join", &p.join},
      {"fine", &p.fine},
      {"bridge", &p.bridge},
      {"min_contrast", &p.min_contrast},
      {"min_band", &p.min_band},
      {"skew.max_slope", &p.skew.max_slope},
      {"skew.smoothing", &p.skew.smoothing},
      {"beyond", &p.beyond},
      {"beyond_gap", &p.beyond_gap},
      {"band.max_gap", &p.band.max_gap},
      {"band.period_change", &p.band.period_change},
      {"chain.width_ratio", &p.band.regularity.width_ratio},
      {"chain.period_ratio", &p.band.regularity.period_ratio},
      {"chain.gap_low", &p.band.regularity.gap_low},
      {"chain.gap_high", &p.band.regularity.gap_high},
      {"lines.match_distance", &p.lines.match_distance},
      {"lines.width_change", &p.lines.width_change},
      {"lines.max_miss", &p.lines.max_miss},
      {"lines.min_rows", &p.lines.min_rows},
      {"seq.width_ratio", &p.sequence.width_ratio},
      {"seq.period_ratio", &p.sequence.period_ratio},
      {"seq.gap_low", &p.sequence.gap_low},
      {"seq.gap_high", &p.sequence.gap_high},
      {"seq.faint", &p.sequence.faint},
      {"seq.narrow", &p.sequence.narrow},
      {"lattice.accept", &p.lattice.accept},
      {"lattice.contrast", &p.lattice.contrast},
      {"lattice.search", &p.lattice.search},
      {"lattice.visible", &p.lattice.visible},
      {"lattice.cover", &p.lattice.cover},
      {"length.min_share", &p.length.min_share},
      {"length.max_gap", &p.length.max_gap},
  };
  const std::map<std::string, int*> ints = {{"min_bright", &p.min_bright},
                                            {"chain.skip", &p.band.regularity.skip},
                                            {"seq.skip", &p.sequence.skip},
                                            {"min_stripes", &p.min_stripes},
                                            {"band.min_chain", &p.band.min_chain},
                                            {"band.min_run_width", &p.band.min_run_width},
                                            {"band.min_rows", &p.band.min_rows},
                                            {"lines.min_lines", &p.lines.min_lines},
                                            {"lines.min_points", &p.lines.min_points}};
  if (key == "bg") {
    p.background_widths = list_of(value);
  } else if (key == "thr") {
    p.threshold_fractions = list_of(value);
  } else if (key == "lvl") {
    p.plateau_levels = list_of(value);
  } else if (reals.count(key)) {
    *reals.at(key) = std::stod(value);
  } else if (ints.count(key)) {
    *ints.at(key) = std::stoi(value);
  } else {
    return false;
  }
  return true;
}

}  // namespace cw::figures

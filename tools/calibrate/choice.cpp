#include "tools/calibrate/choice.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>

namespace cw::calibrate {
namespace {

double span(const std::vector<double>& v) {
  const double s = v.empty() ? 0.0 : v.back() - v.front();
  return s > 0.0 ? s : 1.0;
}

double span(const std::vector<int>& v) {
  const double s = v.empty() ? 0.0 : static_cast<double>(v.back()) - v.front();
  return s > 0.0 ? s : 1.0;
}

// The lengths of the seven lists in the order of the candidate numbering, slowest first.
std::array<std::size_t, 7> axis_sizes(const Grid& g) {
  return {g.gamma.size(),
          g.s_thresh.size(),
          g.num_morpho_iter.size(),
          g.dif_white_line.size(),
          g.standard_white_width.size(),
          g.width_ratio.size(),
          g.standard_white.size()};
}

// How far above the best plateau loss, as a share of it, a candidate still counts as one of the
// best (see choose). On generated surveys of a dozen labels, 1 % kept random labels from moving
// the settings and no survey lost held-out agreement; 2 % and more let a survey's lucky hits
// move them again.
constexpr double kNearBestShare = 0.01;

// A candidate of one evaluation.
struct Located {
  const Evaluation* evaluation = nullptr;
  std::size_t order = 0;  // position of the evaluation in the list
  std::size_t index = 0;
  Tally tally;
  double loss = 0.0;
  double plateau = 0.0;
  double distance = 0.0;
};

// The order of choose.
bool located_before(const Located& a, const Located& b) {
  if (a.plateau != b.plateau) return a.plateau < b.plateau;
  if (a.loss != b.loss) return a.loss < b.loss;
  if (a.tally.agree != b.tally.agree) return a.tally.agree > b.tally.agree;
  if (a.distance != b.distance) return a.distance < b.distance;
  if (a.order != b.order) return a.order < b.order;
  return a.index < b.index;
}

std::vector<Located> located_all(const std::vector<const Evaluation*>& evaluations, int excluded,
                                 const Candidate& current) {
  if (evaluations.empty() || evaluations.front()->grid.size() == 0) {
    throw std::invalid_argument("no candidate to choose from");
  }
  const Grid& scale = evaluations.front()->grid;
  std::vector<Located> all;
  for (std::size_t e = 0; e < evaluations.size(); ++e) {
    const Evaluation& ev = *evaluations[e];
    const std::vector<double> plateau = plateau_losses(ev, excluded);
    for (std::size_t i = 0; i < ev.grid.size(); ++i) {
      const Tally t = ev.tally(i, excluded);
      all.push_back(
          Located{&ev, e, i, t, loss(t), plateau[i], distance(ev.grid.at(i), current, scale)});
    }
  }
  return all;
}

Choice choice_of(const Located& l) {
  return Choice{l.evaluation->grid.at(l.index), l.tally, l.loss, l.plateau};
}

}  // namespace

double distance(const Candidate& c, const Candidate& current, const Grid& scale) {
  double d = 0.0;
  d += std::fabs(c.mask.gamma - current.mask.gamma) / span(scale.gamma);
  d += std::fabs(c.mask.s_thresh - current.mask.s_thresh) / span(scale.s_thresh);
  d += std::fabs(static_cast<double>(c.mask.num_morpho_iter) - current.mask.num_morpho_iter) /
       span(scale.num_morpho_iter);
  d +=
      std::fabs(c.count.dif_white_line - current.count.dif_white_line) / span(scale.dif_white_line);
  d += std::fabs(c.count.standard_white_width - current.count.standard_white_width) /
       span(scale.standard_white_width);
  d += std::fabs(c.count.width_ratio - current.count.width_ratio) / span(scale.width_ratio);
  d +=
      std::fabs(c.count.standard_white - current.count.standard_white) / span(scale.standard_white);
  return d;
}

std::vector<double> plateau_losses(const Evaluation& ev, int excluded) {
  const std::size_t n = ev.grid.size();
  std::vector<double> own(n);
  for (std::size_t i = 0; i < n; ++i) own[i] = loss(ev.tally(i, excluded));

  const std::array<std::size_t, 7> sizes = axis_sizes(ev.grid);
  std::array<std::size_t, 7> stride{};
  stride[6] = 1;
  for (int k = 5; k >= 0; --k) stride[k] = stride[k + 1] * sizes[k + 1];

  std::vector<double> out(n);
  for (std::size_t i = 0; i < n; ++i) {
    // Neighbours are added in a fixed order so that the sum is the same wherever it runs.
    double sum = own[i];
    int count = 1;
    for (std::size_t k = 0; k < 7; ++k) {
      const std::size_t position = (i / stride[k]) % sizes[k];
      if (position > 0) {
        sum += own[i - stride[k]];
        ++count;
      }
      if (position + 1 < sizes[k]) {
        sum += own[i + stride[k]];
        ++count;
      }
    }
    out[i] = sum / count;
  }
  return out;
}

Choice choose(const std::vector<const Evaluation*>& evaluations, int excluded,
              const Candidate& current) {
  const std::vector<Located> all = located_all(evaluations, excluded, current);
  const Located& best = *std::min_element(all.begin(), all.end(), located_before);
  // A plateau loss a hair above the best is as good on a dozen labels: of those, the candidate
  // nearest the current settings moves them least where the labels cannot tell.
  const double near_best = best.plateau + kNearBestShare * std::fabs(best.plateau);
  const Located* pick = &best;
  for (const Located& l : all) {
    if (l.plateau > near_best) continue;
    if (l.distance < pick->distance || (l.distance == pick->distance && located_before(l, *pick))) {
      pick = &l;
    }
  }
  return choice_of(*pick);
}

std::vector<Choice> ranking(const std::vector<const Evaluation*>& evaluations,
                            const Candidate& current, std::size_t count) {
  if (evaluations.empty()) return {};
  std::vector<Located> all = located_all(evaluations, -1, current);
  std::sort(all.begin(), all.end(), located_before);
  std::vector<Choice> top;
  for (const Located& l : all) {
    if (top.size() >= count) break;
    const Candidate c = l.evaluation->grid.at(l.index);
    const bool seen =
        std::any_of(top.begin(), top.end(), [&](const Choice& t) { return t.candidate == c; });
    if (!seen) top.push_back(choice_of(l));
  }
  return top;
}

std::optional<Choice> find_choice(const std::vector<const Evaluation*>& evaluations,
                                  const Candidate& c, int excluded) {
  for (const Evaluation* ev : evaluations) {
    for (std::size_t i = 0; i < ev->grid.size(); ++i) {
      if (ev->grid.at(i) == c) {
        const Tally t = ev->tally(i, excluded);
        return Choice{c, t, loss(t), plateau_losses(*ev, excluded)[i]};
      }
    }
  }
  return std::nullopt;
}

std::optional<Tally> find_fold_tally(const std::vector<const Evaluation*>& evaluations,
                                     const Candidate& c, int fold) {
  for (const Evaluation* ev : evaluations) {
    for (std::size_t i = 0; i < ev->grid.size(); ++i) {
      if (ev->grid.at(i) == c) return ev->fold_tally(i, fold);
    }
  }
  return std::nullopt;
}

}  // namespace cw::calibrate

#pragma once
// Which candidate the search picks from its evaluations, and whether the labels support
// recommending it over the current settings.

#include <cstddef>
#include <optional>
#include <vector>

#include "tools/calibrate/search.h"

namespace cw::calibrate {

// How far `c` lies from `current`: the sum over the seven settings of the difference divided by
// the span of that setting's list in `scale` (1 when the list has one value). Between equally
// good candidates the search keeps the nearest, so settings change only where that helps.
double distance(const Candidate& c, const Candidate& current, const Grid& scale);

// The losses of every candidate of `ev` over every fold but `excluded` (-1: all folds), each
// averaged with the losses of its neighbours in the grid: the candidates one step down and one
// step up each setting's list. A candidate that scores well only where its neighbours do not
// fits accidents of the labelled photos; the middle of a plateau carries over to other photos.
std::vector<double> plateau_losses(const Evaluation& ev, int excluded);

// The candidate of the evaluations, over every fold but `excluded` (-1: all photos), nearest
// `current` (see distance, scaled by the first evaluation's grid) among those whose plateau loss
// is within 1 % of the smallest. Ties go to the smaller plateau loss, then to the smaller loss,
// then to more agreement, then to the earlier evaluation and index.
Choice choose(const std::vector<const Evaluation*>& evaluations, int excluded,
              const Candidate& current);

// The `count` best distinct candidates over all photos, best first, in the order of choose.
std::vector<Choice> ranking(const std::vector<const Evaluation*>& evaluations,
                            const Candidate& current, std::size_t count);

// `c` as found in the first evaluation holding it, over every fold but `excluded`; std::nullopt
// when none holds it.
std::optional<Choice> find_choice(const std::vector<const Evaluation*>& evaluations,
                                  const Candidate& c, int excluded = -1);

// The tally of `c` in fold `fold` of the first evaluation holding it; std::nullopt when none
// holds it.
std::optional<Tally> find_fold_tally(const std::vector<const Evaluation*>& evaluations,
                                     const Candidate& c, int fold);

}  // namespace cw::calibrate

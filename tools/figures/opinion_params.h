#pragma once
// The second opinion's parameters by name, for trying other values on the figures' workspaces
// without a rebuild.

#include <string>

#include "measure/second_opinion/second_opinion.h"

namespace cw::figures {

// Applies NAME=VALUE to `p`: a number for a named parameter ("join", "band.max_gap",
// "lattice.accept", ...), a comma-separated list for "bg", "thr" and "lvl". False for an unknown
// name; throws std::invalid_argument or std::out_of_range for a value that is no number.
bool set_opinion_param(measure::SecondOpinionParams& p, const std::string& assignment);

}  // namespace cw::figures

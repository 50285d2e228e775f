#pragma once
// The survey's results file: the complete parts of every shard, concatenated in shard order.

#include <cstddef>
#include <optional>
#include <vector>

#include "app/output_tree.h"
#include "tools/survey/plan.h"
#include "tools/survey/survey_folder.h"

namespace cw::survey {

struct CollectResult {
  std::vector<std::size_t> incomplete;  // shards without a complete part, by number
  std::size_t lines = 0;                // lines written to the results file
  std::size_t details_lines = 0;        // lines written to the details file
  // The first shard whose details part holds fewer lines than its results part (its task could
  // not write them all); the details file ends with that shard's last complete details line.
  std::optional<std::size_t> details_short;
  bool written() const { return incomplete.empty(); }
};

// When every shard of `plan` has a complete part of the plan's survey id, puts them in shard
// order in place as the results file, and their details parts as the details file
// (cw::write_file_durably: nobody reads half a file, and a power cut leaves the old file or the
// new one; the details file first); then marks the survey collected. The details file stays line
// for line beside the results file as far as it goes: a shard whose details part is short ends
// it. Otherwise nothing is written and the incomplete shards are named. Throws app::RunAborted
// when a part cannot be read or a file cannot be written.
CollectResult collect_parts(const Plan& plan, const SurveyFolder& folder,
                            const app::OutputTree& output);

}  // namespace cw::survey

#pragma once
// The search for the seven numeric settings under which the measurement agrees best with labels.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "common/named_image.h"
#include "common/settings.h"
#include "locate/photo_stages.h"
#include "measure/axis_segment.h"
#include "measure/count_result.h"
#include "measure/counter.h"
#include "tools/calibrate/labels.h"
#include "tools/calibrate/scoring.h"

namespace cw::calibrate {

// One point of the search: the seven numeric settings in the groups the stages read them in
// (the first three shape the masks, the other four only the count and the wear).
using Candidate = locate::StageParams;

// The numeric settings of `s`.
inline Candidate candidate_of(const Settings& s) { return locate::stage_params(s); }

// `base` with its seven numeric settings replaced by `c`; the two flags stay as they are.
inline Settings with_candidate(const Settings& base, const Candidate& c) {
  return locate::with_stage_params(base, c);
}

using MaskParams = locate::MaskParams;

// A product grid: every combination of the listed values. Candidates are numbered mask-major:
// index = mask_index * count_combinations() + count_index, and within each group the later
// setting varies fastest (gamma, s_thresh, num_morpho_iter; dif_white_line,
// standard_white_width, width_ratio, standard_white).
struct Grid {
  std::vector<double> gamma;
  std::vector<double> s_thresh;
  std::vector<int> num_morpho_iter;
  std::vector<double> dif_white_line;
  std::vector<double> standard_white_width;
  std::vector<double> width_ratio;
  std::vector<double> standard_white;

  std::size_t mask_combinations() const;
  std::size_t count_combinations() const;
  std::size_t size() const { return mask_combinations() * count_combinations(); }
  MaskParams mask_at(std::size_t mask_index) const;
  measure::CountParams count_at(std::size_t count_index) const;
  Candidate at(std::size_t index) const;
};

enum class GridSize {
  kFull,   // the survey grid: 4 to 6 values per mask setting, 3 to 5 per count setting
  kSmall,  // 3 or 4 values for the mask settings and the two count fractions that matter most,
           // the current value alone for the other two: quick checks and tests
};

// The grid of `size`, with each of `current`'s values added to its setting's list (so the
// current settings are always one of the candidates). Lists are sorted and hold no repeats.
Grid search_grid(const Candidate& current, GridSize size);

// The part of a photo's processing that no setting changes: the located crossing's window
// stretched to the photo's size, or why there is none.
struct PreparedPhoto {
  cv::Mat stretched;  // CV_8UC3, the photo's size; empty when `failure` is set
  std::optional<measure::MeasureError> failure;
  std::optional<locate::LocateError> not_located;  // why, when `failure` is kNotMeasured
};

// Template matching with TM_CCOEFF_NORMED, the crop window and its stretch, as crosswalk runs
// them. A photo no template fits, or whose window is empty, keeps the reason instead.
PreparedPhoto prepare_photo(const NamedImage& photo, const std::vector<NamedImage>& templates);

// The masks and the axis of one prepared photo under one mask setting.
struct MaskStage {
  cv::Mat closed;
  cv::Mat raw;
  std::optional<measure::AxisSegment> axis;
  std::optional<measure::MeasureError> failure;  // set when no count can follow
};
MaskStage mask_stage(const PreparedPhoto& photo, const MaskParams& p);

// The count and wear of one mask stage.
Measurement count_stage(const MaskStage& stage, const measure::CountParams& p);

// Both stages in a row, nothing cached.
Measurement measure_prepared(const PreparedPhoto& photo, const Candidate& c);

// The measurements of one mask stage for every count setting of a list, in list order. Settings
// that lead to the same count hand the same values to the wear measurement, which then runs only
// once for them; the outcome is the same as count_stage for each setting.
std::vector<Measurement> count_stage_all(const MaskStage& stage,
                                         const std::vector<measure::CountParams>& params);

// The labelled photos of a survey, prepared once, and the folds used to cross-validate.
class Survey {
 public:
  // `labels[i]` labels `prepared[i]`. `folds` of 1 means no cross-validation; otherwise photo i
  // belongs to fold i % folds.
  Survey(std::vector<Label> labels, std::vector<PreparedPhoto> prepared, int folds);

  std::size_t size() const { return labels_.size(); }
  int folds() const { return folds_; }
  int fold_of(std::size_t photo) const { return static_cast<int>(photo) % folds_; }
  const Label& label(std::size_t photo) const { return labels_[photo]; }
  const PreparedPhoto& prepared(std::size_t photo) const { return prepared_[photo]; }

 private:
  std::vector<Label> labels_;
  std::vector<PreparedPhoto> prepared_;
  int folds_;
};

// The folds for `labelled` photos: 1 (no cross-validation) below kMinLabelsToTrust, otherwise
// min(5, labelled / 2), so that every fold holds at least two photos.
int fold_count(std::size_t labelled);

// The tallies of every candidate of a grid, per fold: tallies[index * folds + fold].
struct Evaluation {
  Grid grid;
  int folds = 1;
  std::vector<Tally> tallies;

  // The candidate's tally over every fold but `excluded` (-1: over all folds), folds added in
  // order.
  Tally tally(std::size_t index, int excluded = -1) const;
  // Its tally in one fold.
  const Tally& fold_tally(std::size_t index, int fold) const;
};

// Reports progress: items done and their total.
using ProgressFn = std::function<void(std::size_t done, std::size_t total)>;

// Measures every photo of `survey` under every candidate of `grid` on `threads` threads (at
// least 1): one work item per mask setting, each running the mask stage once per photo and the
// count for all count settings on it. The result does not depend on the number of threads.
Evaluation evaluate(const Survey& survey, const Grid& grid, unsigned threads,
                    const ProgressFn& progress = {});

// A candidate found in an evaluation, with its tally over the photos it was chosen on, its loss
// there and its plateau loss (see plateau_losses) in the grid it was found in.
struct Choice {
  Candidate candidate;
  Tally tally;
  double loss = 0.0;
  double plateau = 0.0;
};

// The outcome of the whole search.
struct SearchResult {
  Choice current;   // the current settings over all photos
  Choice searched;  // the search's choice over all photos; its tally is the fitted figure
  // What the settings file gets: `searched` when cross-validation supports the change (see
  // recommend), otherwise the current settings.
  Choice recommended;
  Recommendation recommendation;
  // Cross-validation: for each fold the settings chosen on the other folds by the same search,
  // scored on the fold itself; summed over the folds. Unset with a single fold.
  std::optional<Tally> cross_validated;
  std::vector<Choice> top;  // the best few candidates over all photos
  int folds = 1;
  std::size_t candidates = 0;  // in the grid
  double seconds = 0.0;
  unsigned threads = 1;
};

// Evaluates `grid_size`'s grid once and chooses the candidate in the middle of the best plateau
// (see choose in choice.h); cross-validates the same choice when the survey has more than one
// fold, each fold's choice made on the same evaluation without that fold's tallies, and applies
// the recommendation rule. The grid is not refined around the choice: midpoints between its
// values only give the search more ways to fit the accidents of the labelled photos. `progress`
// receives a stage name and the items done of that stage.
using StageProgressFn =
    std::function<void(const std::string& stage, std::size_t done, std::size_t total)>;
SearchResult search(const Survey& survey, const Candidate& current, GridSize grid_size,
                    unsigned threads, std::size_t top_count = 10,
                    const StageProgressFn& progress = {});

}  // namespace cw::calibrate

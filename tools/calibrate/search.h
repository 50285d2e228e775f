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

namespace cw::calibrate {

// The seven numeric settings: one point of the search. The first three shape the masks, the
// other four only the count and the wear.
struct Candidate {
  double gamma = 1.0;
  double s_thresh = 0.0;
  int num_morpho_iter = 1;
  double dif_white_line = 0.0;
  double standard_white_width = 0.0;
  double width_ratio = 0.0;
  double standard_white = 0.0;

  bool operator==(const Candidate& o) const;
  bool operator!=(const Candidate& o) const { return !(*this == o); }
};

// The numeric settings of `s`.
Candidate candidate_of(const Settings& s);

// `base` with its seven numeric settings replaced by `c`; the two flags stay as they are.
Settings with_candidate(const Settings& base, const Candidate& c);

// The settings that shape the masks, and those that shape the count.
using MaskParams = locate::MaskParams;
MaskParams mask_params(const Candidate& c);
measure::CountParams count_params(const Candidate& c);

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
  kFull,   // the survey grid: 5 to 6 values per mask setting, 3 to 5 per count setting
  kSmall,  // two values for some settings, for quick checks and tests
};

// The coarse grid of `size`, with each of `current`'s values added to its setting's list (so the
// current settings are always one of the candidates). Lists are sorted and hold no repeats.
Grid coarse_grid(const Candidate& current, GridSize size);

// A finer grid around `centre`, one of `coarse`'s candidates: for each setting the centre value
// and the midpoints towards its neighbours in the coarse list, rounded to six significant digits
// (for num_morpho_iter the centre and the whole numbers next to it, at least 1).
Grid refined_grid(const Grid& coarse, const Candidate& centre);

// The measurement of one photo under one candidate, as crosswalk computes it.
struct Measurement {
  measure::CountResult result = measure::CountResult::failure(measure::MeasureError::kInternal);
  int stripes_seen = 0;  // runs longer than white_width * standard_white_width along the axis

  bool operator==(const Measurement& o) const;
};

// The part of a photo's processing that no setting changes: the located crossing's window
// stretched to the photo's size, or why there is none.
struct PreparedPhoto {
  cv::Mat stretched;  // CV_8UC3, the photo's size; empty when `failure` is set
  std::optional<measure::MeasureError> failure;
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

// The penalty, in percentage points, of a labelled wear whose photo gives no measurement: the
// largest difference two rates from 0 to 100 can have.
inline constexpr double kUnmeasuredWearPenalty = 100.0;

// What one group of photos contributes to a candidate's score.
struct Tally {
  int photos = 0;          // labelled photos
  int agree = 0;           // of them, measured with stripes_seen equal to the label
  int measured = 0;        // of them, not ERROR
  int wear_photos = 0;     // of them, with a wear estimate
  double wear_diff = 0.0;  // sum over those of |measured wear - estimate| (unmeasured: penalty)

  void add(const Label& label, const Measurement& m);
  void add(const Tally& t);
  bool operator==(const Tally& o) const;
};

// True when photo and label agree on stripes: the photo is measured (its results line is not
// ERROR) and the number of stripes seen along the axis equals the label. The printed count is
// not compared: on a standard crossing, whose gaps are as wide as its stripes, it is one more
// than the painted stripes.
bool agrees(const Label& label, const Measurement& m);

// The mean wear difference of a tally; NaN when it holds no wear estimate.
double mean_wear_diff(const Tally& t);

// The order of the search: more photos agreeing first, then the smaller mean wear difference
// (ignored when neither tally has a wear estimate). Neither is better when both are equal.
bool better(const Tally& a, const Tally& b);

// How far `c` lies from `current`: the sum over the seven settings of the difference divided by
// the span of that setting's list in `scale` (1 when the list has one value). Between equally
// good candidates the search keeps the nearest, so settings change only where that helps.
double distance(const Candidate& c, const Candidate& current, const Grid& scale);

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
inline constexpr std::size_t kMinLabelsToTrust = 8;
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

// A candidate found in an evaluation, with its tally over the photos it was chosen on.
struct Choice {
  Candidate candidate;
  Tally tally;
};

// The best candidate of the evaluations over every fold but `excluded` (-1: all photos). Ties go
// to the candidate nearest `current` (see distance, scaled by the first evaluation's grid), then
// to the earlier evaluation and index.
Choice choose(const std::vector<const Evaluation*>& evaluations, int excluded,
              const Candidate& current);

// The `count` best distinct candidates over all photos, best first, in the order of choose.
std::vector<Choice> ranking(const std::vector<const Evaluation*>& evaluations,
                            const Candidate& current, std::size_t count);

// The tally of `c` in one evaluation holding it; std::nullopt when none holds it.
std::optional<Tally> find_tally(const std::vector<const Evaluation*>& evaluations,
                                const Candidate& c, int excluded = -1);

// The outcome of the whole search.
struct SearchResult {
  Choice current;      // the current settings over all photos
  Choice recommended;  // the best candidate over all photos
  // Cross-validation: for each fold the settings chosen on the other folds by the same search
  // (coarse grid, then refined around the best), scored on the fold itself; summed over the
  // folds. Unset with a single fold.
  std::optional<Tally> cross_validated;
  std::vector<Choice> top;  // the best few candidates over all photos
  int folds = 1;
  std::size_t coarse_candidates = 0;
  std::size_t refined_candidates = 0;  // over every refined grid evaluated
  double seconds = 0.0;
  unsigned threads = 1;
};

// Searches `grid_size`'s coarse grid, then a refined grid around its best, and cross-validates
// the same procedure when the survey has more than one fold. `progress` receives a stage name and
// the items done of that stage.
using StageProgressFn =
    std::function<void(const std::string& stage, std::size_t done, std::size_t total)>;
SearchResult search(const Survey& survey, const Candidate& current, GridSize grid_size,
                    unsigned threads, std::size_t top_count = 10,
                    const StageProgressFn& progress = {});

}  // namespace cw::calibrate

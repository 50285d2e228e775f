#include "tools/calibrate/search.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <map>
#include <mutex>
#include <stdexcept>
#include <tuple>

#include "common/out_of_memory.h"
#include "common/parallel.h"
#include "locate/crosswalk.h"
#include "locate/locator.h"
#include "locate/photo_stages.h"
#include "measure/stripe_runs.h"
#include "tools/calibrate/choice.h"

namespace cw::calibrate {
namespace {

using measure::CountResult;
using measure::MeasureError;

template <typename T>
void sort_unique(std::vector<T>& v) {
  std::sort(v.begin(), v.end());
  v.erase(std::unique(v.begin(), v.end()), v.end());
}

template <typename T>
std::vector<T> with_value(std::vector<T> values, T v) {
  values.push_back(v);
  sort_unique(values);
  return values;
}

// What the wear measurement of one count setting receives, so that equal inputs share one run.
// With a stopped count it is only the error and the stripes seen.
using CountKey =
    std::tuple<int, int, int, int, int, double, int, int, int, int, double, int, int, double>;

CountKey count_key(const measure::StripeCount& sc, double standard_white) {
  if (!sc.ok()) {
    return CountKey{
        static_cast<int>(*sc.error) + 1, sc.stripes_seen, 0, 0, 0, 0.0, 0, 0, 0, 0, 0.0, 0, 0, 0.0};
  }
  const measure::StripeMeasures& m = sc.measures;
  return CountKey{0,
                  sc.stripes_seen,
                  m.x_min,
                  m.x_max,
                  m.index_width,
                  m.white_width,
                  m.left.x,
                  m.left.y,
                  m.right.x,
                  m.right.y,
                  m.crosswalk_dist,
                  m.counter,
                  m.y_coordinate,
                  standard_white};
}

}  // namespace

std::size_t Grid::mask_combinations() const {
  return gamma.size() * s_thresh.size() * num_morpho_iter.size();
}

std::size_t Grid::count_combinations() const {
  return dif_white_line.size() * standard_white_width.size() * width_ratio.size() *
         standard_white.size();
}

MaskParams Grid::mask_at(std::size_t i) const {
  MaskParams p;
  p.num_morpho_iter = num_morpho_iter.at(i % num_morpho_iter.size());
  i /= num_morpho_iter.size();
  p.s_thresh = s_thresh.at(i % s_thresh.size());
  i /= s_thresh.size();
  p.gamma = gamma.at(i);
  return p;
}

measure::CountParams Grid::count_at(std::size_t i) const {
  measure::CountParams p;
  p.standard_white = standard_white.at(i % standard_white.size());
  i /= standard_white.size();
  p.width_ratio = width_ratio.at(i % width_ratio.size());
  i /= width_ratio.size();
  p.standard_white_width = standard_white_width.at(i % standard_white_width.size());
  i /= standard_white_width.size();
  p.dif_white_line = dif_white_line.at(i);
  return p;
}

Candidate Grid::at(std::size_t index) const {
  const std::size_t counts = count_combinations();
  return Candidate{mask_at(index / counts), count_at(index % counts)};
}

Grid search_grid(const Candidate& current, GridSize size) {
  Grid g;
  if (size == GridSize::kFull) {
    // Tone: from darkening to brightening. Saturation: from suppressing faintly tinted asphalt to
    // suppressing nothing (255). Closing: up to gaps of 20 pixels. The count fractions cover
    // the range in which a stripe still counts as one.
    g.gamma = {0.5, 0.7, 1.0, 1.4, 2.0};
    g.s_thresh = {30.0, 60.0, 100.0, 150.0, 255.0};
    g.num_morpho_iter = {1, 2, 3, 4};
    g.dif_white_line = {0.1, 0.2, 0.4};
    g.standard_white_width = {0.3, 0.5, 0.7, 0.85};
    g.width_ratio = {0.3, 0.5, 0.7, 0.85};
    g.standard_white = {0.3, 0.5, 0.7};
  } else {
    // Three or four values of every setting that shapes the masks, and of the two fractions
    // that decide which runs are stripes; at least three per list, so that a plateau has a
    // middle.
    g.gamma = {0.7, 1.0, 1.5, 2.0};
    g.s_thresh = {40.0, 80.0, 150.0, 255.0};
    g.num_morpho_iter = {1, 2, 3};
    g.dif_white_line = {};
    g.standard_white_width = {0.3, 0.5, 0.7};
    g.width_ratio = {0.4, 0.6, 0.8};
    g.standard_white = {};
  }
  g.gamma = with_value(g.gamma, current.mask.gamma);
  g.s_thresh = with_value(g.s_thresh, current.mask.s_thresh);
  g.num_morpho_iter = with_value(g.num_morpho_iter, current.mask.num_morpho_iter);
  g.dif_white_line = with_value(g.dif_white_line, current.count.dif_white_line);
  g.standard_white_width = with_value(g.standard_white_width, current.count.standard_white_width);
  g.width_ratio = with_value(g.width_ratio, current.count.width_ratio);
  g.standard_white = with_value(g.standard_white, current.count.standard_white);
  return g;
}

PreparedPhoto prepare_photo(const NamedImage& photo, const std::vector<NamedImage>& templates) {
  PreparedPhoto out;
  try {
    // Locating reads none of the settings that are searched.
    locate::LocatedCrossing located =
        locate::crosswalk(Candidate{}).locate_and_stretch(photo, templates, locate::methods[1]);
    if (located.failure) {
      out.failure = MeasureError::kNotMeasured;
      out.not_located = located.failure;
    }
    out.stretched = std::move(located.img_resize);
  } catch (const std::exception& e) {
    rethrow_if_out_of_memory(e, "locating the crossing of " + photo.name);
    out.stretched.release();
    out.failure = MeasureError::kInternal;
  }
  return out;
}

MaskStage mask_stage(const PreparedPhoto& photo, const MaskParams& p) {
  MaskStage out;
  if (photo.failure) {
    out.failure = photo.failure;
    return out;
  }
  try {
    // Stages that write nothing need no photo name.
    locate::MaskedCrop crop =
        locate::crosswalk(Candidate{p, {}}).mask_and_find_axis("", photo.stretched);
    if (!crop.axis) {
      out.failure = MeasureError::kNoWhitePixel;
      return out;
    }
    out.closed = std::move(crop.img_gray);
    out.raw = std::move(crop.img_original_gray);
    out.axis = crop.axis;
  } catch (const std::exception& e) {
    rethrow_if_out_of_memory(e, "making the masks");
    out = MaskStage{};
    out.failure = MeasureError::kInternal;
  }
  return out;
}

Measurement count_stage(const MaskStage& stage, const measure::CountParams& p) {
  if (stage.failure) return Measurement{CountResult::failure(*stage.failure), 0};
  const measure::CounterOutput out =
      locate::crosswalk(Candidate{{}, p}).counter(stage.closed, stage.raw, "", *stage.axis);
  return Measurement{out.result, out.stripes_seen};
}

Measurement measure_prepared(const PreparedPhoto& photo, const Candidate& c) {
  return count_stage(mask_stage(photo, c.mask), c.count);
}

std::vector<Measurement> count_stage_all(const MaskStage& stage,
                                         const std::vector<measure::CountParams>& params) {
  std::vector<Measurement> out;
  out.reserve(params.size());
  if (stage.failure) {
    out.assign(params.size(), Measurement{CountResult::failure(*stage.failure), 0});
    return out;
  }
  std::map<CountKey, Measurement> done;
  for (const measure::CountParams& p : params) {
    std::optional<CountKey> key;
    try {
      key = count_key(
          measure::count_stripes(
              stage.closed, *stage.axis,
              measure::StripeParams{p.dif_white_line, p.standard_white_width, p.width_ratio}),
          p.standard_white);
    } catch (const std::exception&) {
      // The count itself decides what such a photo gives; it is not shared.
    }
    if (key) {
      const auto it = done.find(*key);
      if (it != done.end()) {
        out.push_back(it->second);
        continue;
      }
    }
    out.push_back(count_stage(stage, p));
    if (key) done.emplace(*key, out.back());
  }
  return out;
}

Survey::Survey(std::vector<Label> labels, std::vector<PreparedPhoto> prepared, int folds)
    : labels_(std::move(labels)), prepared_(std::move(prepared)), folds_(folds) {
  if (labels_.size() != prepared_.size()) {
    throw std::invalid_argument("every labelled photo needs its prepared stages");
  }
  if (folds_ < 1) throw std::invalid_argument("at least one fold is needed");
}

int fold_count(std::size_t labelled) {
  if (labelled < static_cast<std::size_t>(kMinLabelsToTrust)) return 1;
  return static_cast<int>(std::min<std::size_t>(5, labelled / 2));
}

Tally Evaluation::tally(std::size_t index, int excluded) const {
  Tally t;
  for (int f = 0; f < folds; ++f) {
    if (f != excluded) t.add(fold_tally(index, f));
  }
  return t;
}

const Tally& Evaluation::fold_tally(std::size_t index, int fold) const {
  return tallies.at(index * static_cast<std::size_t>(folds) + static_cast<std::size_t>(fold));
}

Evaluation evaluate(const Survey& survey, const Grid& grid, unsigned threads,
                    const ProgressFn& progress) {
  Evaluation ev;
  ev.grid = grid;
  ev.folds = survey.folds();
  const std::size_t folds = static_cast<std::size_t>(ev.folds);
  const std::size_t masks = grid.mask_combinations();
  const std::size_t counts = grid.count_combinations();
  ev.tallies.assign(grid.size() * folds, Tally{});

  std::vector<measure::CountParams> count_list;
  count_list.reserve(counts);
  for (std::size_t j = 0; j < counts; ++j) count_list.push_back(grid.count_at(j));

  std::mutex mutex;
  std::size_t done = 0;
  if (progress) progress(0, masks);

  // Each work item owns the tallies of its mask setting, and adds the photos in survey order, so
  // the sums do not depend on which thread ran it.
  parallel_for(masks, threads, [&](std::size_t m) {
    const MaskParams mp = grid.mask_at(m);
    for (std::size_t i = 0; i < survey.size(); ++i) {
      const MaskStage stage = mask_stage(survey.prepared(i), mp);
      const std::vector<Measurement> ms = count_stage_all(stage, count_list);
      const std::size_t f = static_cast<std::size_t>(survey.fold_of(i));
      for (std::size_t j = 0; j < counts; ++j) {
        ev.tallies[(m * counts + j) * folds + f].add(survey.label(i), ms[j]);
      }
    }
    const std::lock_guard<std::mutex> lock(mutex);
    ++done;
    if (progress) progress(done, masks);
  });
  return ev;
}

SearchResult search(const Survey& survey, const Candidate& current, GridSize grid_size,
                    unsigned threads, std::size_t top_count, const StageProgressFn& progress) {
  const auto start = std::chrono::steady_clock::now();
  SearchResult result;
  result.threads = std::max(1u, threads);
  result.folds = survey.folds();

  ProgressFn grid_progress;
  if (progress) {
    grid_progress = [&progress](std::size_t done, std::size_t total) {
      progress("searching the grid", done, total);
    };
  }
  const Grid grid = search_grid(current, grid_size);
  const Evaluation ev = evaluate(survey, grid, result.threads, grid_progress);
  result.candidates = grid.size();

  result.searched = choose({&ev}, -1, current);
  const std::optional<Choice> current_choice = find_choice({&ev}, current);
  if (!current_choice) throw std::logic_error("the current settings are missing from the grid");
  result.current = *current_choice;
  result.top = ranking({&ev}, current, top_count);

  if (survey.folds() > 1) {
    Tally cv;
    for (int g = 0; g < survey.folds(); ++g) {
      const Choice chosen = choose({&ev}, g, current);
      const std::optional<Tally> fold = find_fold_tally({&ev}, chosen.candidate, g);
      if (!fold) throw std::logic_error("the chosen settings are missing from their grid");
      cv.add(*fold);
    }
    result.cross_validated = cv;
  }
  result.recommendation =
      recommend(result.current.tally, result.cross_validated, result.searched.candidate == current);
  result.recommended = result.recommendation.change() ? result.searched : result.current;
  result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return result;
}

}  // namespace cw::calibrate

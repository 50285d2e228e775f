#include "tools/calibrate/search.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <exception>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <tuple>

#include "common/out_of_memory.h"
#include "common/parallel.h"
#include "condition/masks.h"
#include "locate/locator.h"
#include "locate/photo_stages.h"
#include "measure/stripe_runs.h"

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

// The double nearest to `v` written with six significant digits, so that a midpoint such as
// (0.7 + 0.85) / 2 becomes 0.775 and reads as such in the written settings file.
double six_digits(double v) {
  char text[32];
  const int n = std::snprintf(text, sizeof text, "%.6g", v);
  double out = v;
  std::from_chars(text, text + n, out);
  return out;
}

// The centre value and the midpoints towards its neighbours in the sorted list `values`.
std::vector<double> refine_axis(const std::vector<double>& values, double v) {
  std::vector<double> out{v};
  const auto lower = std::lower_bound(values.begin(), values.end(), v);
  if (lower != values.begin()) out.push_back(six_digits((*(lower - 1) + v) / 2.0));
  const auto upper = std::upper_bound(values.begin(), values.end(), v);
  if (upper != values.end()) out.push_back(six_digits((v + *upper) / 2.0));
  sort_unique(out);
  return out;
}

std::vector<int> refine_iterations(int v) {
  // Every value below 1 acts as 1, so only whole numbers from 1 up are worth trying.
  if (v < 1) return {v};
  std::vector<int> out{v, v + 1};
  if (v > 1) out.push_back(v - 1);
  sort_unique(out);
  return out;
}

double span(const std::vector<double>& v) {
  const double s = v.empty() ? 0.0 : v.back() - v.front();
  return s > 0.0 ? s : 1.0;
}

double span(const std::vector<int>& v) {
  const double s = v.empty() ? 0.0 : static_cast<double>(v.back()) - v.front();
  return s > 0.0 ? s : 1.0;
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

// A candidate of one evaluation.
struct Located {
  const Evaluation* evaluation = nullptr;
  std::size_t order = 0;  // position of the evaluation in the list
  std::size_t index = 0;
  Tally tally;
  double distance = 0.0;
};

// The order of choose: the better tally, then the nearer candidate, then the earlier one.
bool located_before(const Located& a, const Located& b) {
  if (better(a.tally, b.tally)) return true;
  if (better(b.tally, a.tally)) return false;
  if (a.distance != b.distance) return a.distance < b.distance;
  if (a.order != b.order) return a.order < b.order;
  return a.index < b.index;
}

Located locate_best(const std::vector<const Evaluation*>& evaluations, int excluded,
                    const Candidate& current) {
  if (evaluations.empty() || evaluations.front()->grid.size() == 0) {
    throw std::invalid_argument("no candidate to choose from");
  }
  const Grid& scale = evaluations.front()->grid;
  std::optional<Located> best;
  for (std::size_t e = 0; e < evaluations.size(); ++e) {
    const Evaluation& ev = *evaluations[e];
    for (std::size_t i = 0; i < ev.grid.size(); ++i) {
      Located l{&ev, e, i, ev.tally(i, excluded), distance(ev.grid.at(i), current, scale)};
      if (!best || located_before(l, *best)) best = l;
    }
  }
  return *best;
}

}  // namespace

bool Candidate::operator==(const Candidate& o) const {
  return gamma == o.gamma && s_thresh == o.s_thresh && num_morpho_iter == o.num_morpho_iter &&
         dif_white_line == o.dif_white_line && standard_white_width == o.standard_white_width &&
         width_ratio == o.width_ratio && standard_white == o.standard_white;
}

Candidate candidate_of(const Settings& s) {
  Candidate c;
  c.gamma = s.gamma;
  c.s_thresh = s.s_thresh;
  c.num_morpho_iter = s.num_morpho_iter;
  c.dif_white_line = s.dif_white_line;
  c.standard_white_width = s.standard_white_width;
  c.width_ratio = s.width_ratio;
  c.standard_white = s.standard_white;
  return c;
}

Settings with_candidate(const Settings& base, const Candidate& c) {
  Settings s = base;
  s.gamma = c.gamma;
  s.s_thresh = c.s_thresh;
  s.num_morpho_iter = c.num_morpho_iter;
  s.dif_white_line = c.dif_white_line;
  s.standard_white_width = c.standard_white_width;
  s.width_ratio = c.width_ratio;
  s.standard_white = c.standard_white;
  return s;
}

MaskParams mask_params(const Candidate& c) {
  MaskParams p;
  p.gamma = c.gamma;
  p.s_thresh = c.s_thresh;
  p.num_morpho_iter = c.num_morpho_iter;
  return p;
}

measure::CountParams count_params(const Candidate& c) {
  measure::CountParams p;
  p.dif_white_line = c.dif_white_line;
  p.standard_white_width = c.standard_white_width;
  p.width_ratio = c.width_ratio;
  p.standard_white = c.standard_white;
  return p;
}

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
  const MaskParams m = mask_at(index / counts);
  const measure::CountParams p = count_at(index % counts);
  Candidate c;
  c.gamma = m.gamma;
  c.s_thresh = m.s_thresh;
  c.num_morpho_iter = m.num_morpho_iter;
  c.dif_white_line = p.dif_white_line;
  c.standard_white_width = p.standard_white_width;
  c.width_ratio = p.width_ratio;
  c.standard_white = p.standard_white;
  return c;
}

Grid coarse_grid(const Candidate& current, GridSize size) {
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
    g.gamma = {1.0};
    g.s_thresh = {60.0, 255.0};
    g.num_morpho_iter = {1, 3};
    g.dif_white_line = {0.2};
    g.standard_white_width = {0.5};
    g.width_ratio = {0.5};
    g.standard_white = {0.5};
  }
  g.gamma = with_value(g.gamma, current.gamma);
  g.s_thresh = with_value(g.s_thresh, current.s_thresh);
  g.num_morpho_iter = with_value(g.num_morpho_iter, current.num_morpho_iter);
  g.dif_white_line = with_value(g.dif_white_line, current.dif_white_line);
  g.standard_white_width = with_value(g.standard_white_width, current.standard_white_width);
  g.width_ratio = with_value(g.width_ratio, current.width_ratio);
  g.standard_white = with_value(g.standard_white, current.standard_white);
  return g;
}

Grid refined_grid(const Grid& coarse, const Candidate& centre) {
  Grid g;
  g.gamma = refine_axis(coarse.gamma, centre.gamma);
  g.s_thresh = refine_axis(coarse.s_thresh, centre.s_thresh);
  g.num_morpho_iter = refine_iterations(centre.num_morpho_iter);
  g.dif_white_line = refine_axis(coarse.dif_white_line, centre.dif_white_line);
  g.standard_white_width = refine_axis(coarse.standard_white_width, centre.standard_white_width);
  g.width_ratio = refine_axis(coarse.width_ratio, centre.width_ratio);
  g.standard_white = refine_axis(coarse.standard_white, centre.standard_white);
  return g;
}

bool Measurement::operator==(const Measurement& o) const {
  if (stripes_seen != o.stripes_seen || result.ok() != o.result.ok()) return false;
  if (!result.ok()) return result.error() == o.result.error();
  return result.cw_num() == o.result.cw_num() && result.wear_rate() == o.result.wear_rate();
}

PreparedPhoto prepare_photo(const NamedImage& photo, const std::vector<NamedImage>& templates) {
  PreparedPhoto out;
  try {
    locate::LocatedCrossing located =
        locate::locate_and_stretch(photo.image, templates, locate::methods[1]);
    out.failure = located.failure;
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
    locate::MaskedCrop crop = locate::mask_and_find_axis(photo.stretched, p);
    if (!crop.axis) {
      out.failure = MeasureError::kNoWhitePixel;
      return out;
    }
    out.closed = std::move(crop.masks.closed);
    out.raw = std::move(crop.masks.raw);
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
  locate::MaskedCrop crop;
  crop.masks = condition::Masks{stage.closed, stage.raw};
  crop.axis = stage.axis;
  const measure::CounterOutput out = locate::measure_crop(crop, p);
  return Measurement{out.result, out.stripes_seen};
}

Measurement measure_prepared(const PreparedPhoto& photo, const Candidate& c) {
  return count_stage(mask_stage(photo, mask_params(c)), count_params(c));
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

bool agrees(const Label& label, const Measurement& m) {
  return m.result.ok() && m.stripes_seen == label.stripes;
}

void Tally::add(const Label& label, const Measurement& m) {
  ++photos;
  if (m.result.ok()) ++measured;
  if (agrees(label, m)) ++agree;
  if (label.wear) {
    ++wear_photos;
    wear_diff += m.result.ok() ? std::fabs(m.result.wear_rate().value() - *label.wear)
                               : kUnmeasuredWearPenalty;
  }
}

void Tally::add(const Tally& t) {
  photos += t.photos;
  agree += t.agree;
  measured += t.measured;
  wear_photos += t.wear_photos;
  wear_diff += t.wear_diff;
}

bool Tally::operator==(const Tally& o) const {
  return photos == o.photos && agree == o.agree && measured == o.measured &&
         wear_photos == o.wear_photos && wear_diff == o.wear_diff;
}

double mean_wear_diff(const Tally& t) {
  if (t.wear_photos == 0) return std::numeric_limits<double>::quiet_NaN();
  return t.wear_diff / t.wear_photos;
}

bool better(const Tally& a, const Tally& b) {
  if (a.agree != b.agree) return a.agree > b.agree;
  if (a.wear_photos == 0 || b.wear_photos == 0) return false;
  return mean_wear_diff(a) < mean_wear_diff(b);
}

double distance(const Candidate& c, const Candidate& current, const Grid& scale) {
  double d = 0.0;
  d += std::fabs(c.gamma - current.gamma) / span(scale.gamma);
  d += std::fabs(c.s_thresh - current.s_thresh) / span(scale.s_thresh);
  d += std::fabs(static_cast<double>(c.num_morpho_iter) - current.num_morpho_iter) /
       span(scale.num_morpho_iter);
  d += std::fabs(c.dif_white_line - current.dif_white_line) / span(scale.dif_white_line);
  d += std::fabs(c.standard_white_width - current.standard_white_width) /
       span(scale.standard_white_width);
  d += std::fabs(c.width_ratio - current.width_ratio) / span(scale.width_ratio);
  d += std::fabs(c.standard_white - current.standard_white) / span(scale.standard_white);
  return d;
}

Survey::Survey(std::vector<Label> labels, std::vector<PreparedPhoto> prepared, int folds)
    : labels_(std::move(labels)), prepared_(std::move(prepared)), folds_(folds) {
  if (labels_.size() != prepared_.size()) {
    throw std::invalid_argument("every labelled photo needs its prepared stages");
  }
  if (folds_ < 1) throw std::invalid_argument("at least one fold is needed");
}

int fold_count(std::size_t labelled) {
  if (labelled < kMinLabelsToTrust) return 1;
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

Choice choose(const std::vector<const Evaluation*>& evaluations, int excluded,
              const Candidate& current) {
  const Located best = locate_best(evaluations, excluded, current);
  return Choice{best.evaluation->grid.at(best.index), best.tally};
}

std::vector<Choice> ranking(const std::vector<const Evaluation*>& evaluations,
                            const Candidate& current, std::size_t count) {
  std::vector<Located> all;
  if (evaluations.empty()) return {};
  const Grid& scale = evaluations.front()->grid;
  for (std::size_t e = 0; e < evaluations.size(); ++e) {
    const Evaluation& ev = *evaluations[e];
    for (std::size_t i = 0; i < ev.grid.size(); ++i) {
      all.push_back(Located{&ev, e, i, ev.tally(i), distance(ev.grid.at(i), current, scale)});
    }
  }
  std::sort(all.begin(), all.end(), located_before);
  std::vector<Choice> top;
  for (const Located& l : all) {
    if (top.size() >= count) break;
    const Candidate c = l.evaluation->grid.at(l.index);
    const bool seen =
        std::any_of(top.begin(), top.end(), [&](const Choice& t) { return t.candidate == c; });
    if (!seen) top.push_back(Choice{c, l.tally});
  }
  return top;
}

std::optional<Tally> find_tally(const std::vector<const Evaluation*>& evaluations,
                                const Candidate& c, int excluded) {
  for (const Evaluation* ev : evaluations) {
    for (std::size_t i = 0; i < ev->grid.size(); ++i) {
      if (ev->grid.at(i) == c) return ev->tally(i, excluded);
    }
  }
  return std::nullopt;
}

SearchResult search(const Survey& survey, const Candidate& current, GridSize grid_size,
                    unsigned threads, std::size_t top_count, const StageProgressFn& progress) {
  const auto start = std::chrono::steady_clock::now();
  SearchResult result;
  result.threads = std::max(1u, threads);
  result.folds = survey.folds();

  auto stage_progress = [&](const std::string& stage) -> ProgressFn {
    if (!progress) return {};
    return
        [&progress, stage](std::size_t done, std::size_t total) { progress(stage, done, total); };
  };

  const Grid coarse = coarse_grid(current, grid_size);
  const Evaluation coarse_ev =
      evaluate(survey, coarse, result.threads, stage_progress("coarse grid"));
  result.coarse_candidates = coarse.size();

  // Refined grids by their centre: folds whose coarse choice is the same share one.
  std::vector<std::pair<Candidate, std::unique_ptr<Evaluation>>> refined;
  auto refined_around = [&](const Candidate& centre,
                            const std::string& stage) -> const Evaluation& {
    for (const auto& [c, ev] : refined) {
      if (c == centre) return *ev;
    }
    const Grid g = refined_grid(coarse, centre);
    result.refined_candidates += g.size();
    refined.emplace_back(centre, std::make_unique<Evaluation>(
                                     evaluate(survey, g, result.threads, stage_progress(stage))));
    return *refined.back().second;
  };

  const Choice coarse_best = choose({&coarse_ev}, -1, current);
  const Evaluation& best_refined = refined_around(coarse_best.candidate, "refined grid");
  const std::vector<const Evaluation*> all_evs{&coarse_ev, &best_refined};
  result.recommended = choose(all_evs, -1, current);
  const std::optional<Tally> current_tally = find_tally({&coarse_ev}, current);
  if (!current_tally) throw std::logic_error("the current settings are missing from the grid");
  result.current = Choice{current, *current_tally};
  result.top = ranking(all_evs, current, top_count);

  if (survey.folds() > 1) {
    Tally cv;
    for (int g = 0; g < survey.folds(); ++g) {
      const Choice fold_coarse = choose({&coarse_ev}, g, current);
      const Evaluation& fold_refined = refined_around(
          fold_coarse.candidate, "refined grid, fold " + std::to_string(g + 1) + " of " +
                                     std::to_string(survey.folds()) + " held out");
      const Located chosen = locate_best({&coarse_ev, &fold_refined}, g, current);
      cv.add(chosen.evaluation->fold_tally(chosen.index, g));
    }
    result.cross_validated = cv;
  }
  result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return result;
}

}  // namespace cw::calibrate

// What the calibration's settings do on the photos nobody labelled: generated surveys of a dozen
// labelled photos each, scored on forty more photos of the same survey.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "common/parallel.h"
#include "tools/calibrate/generated_survey.h"
#include "tools/calibrate/search.h"

namespace cw::calibrate {
namespace {

using test_support::generated_survey;
using test_support::GeneratedSurvey;

// Small photos and two threads keep the whole file near a minute on two cores.
constexpr int kLabelled = 12;
constexpr int kHeldOut = 40;
const cv::Size kPhotoSize(320, 240);
constexpr unsigned kThreads = 2;
constexpr int kSeeds[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};

Candidate settings(double gamma, int n, double s_thresh, double dif, double ssw, double wr,
                   double sw) {
  Candidate c;
  c.mask.gamma = gamma;
  c.mask.num_morpho_iter = n;
  c.mask.s_thresh = s_thresh;
  c.count.dif_white_line = dif;
  c.count.standard_white_width = ssw;
  c.count.width_ratio = wr;
  c.count.standard_white = sw;
  return c;
}

// The settings crosswalk_generate writes for its scenes: the survey's current settings.
const Candidate kCurrent = settings(1.5, 2, 80.0, 0.2, 0.5, 0.6, 0.5);
// Detuned: darkening tone, a closing that merges narrow gaps, no colour suppression and count
// fractions at the top of their ranges.
const Candidate kDetuned = settings(0.7, 3, 255.0, 0.4, 0.7, 0.8, 0.7);

// One survey's photos, located and stretched once for every test of this file.
struct PreparedSurvey {
  std::vector<Label> labels;
  std::vector<PreparedPhoto> labelled;
  std::vector<Label> held_out_labels;
  std::vector<PreparedPhoto> held_out;
};

void parallel(std::size_t n, const std::function<void(std::size_t)>& fn) {
  parallel_for(n, kThreads, fn);
}

std::vector<PreparedPhoto> prepare_all(const std::vector<NamedImage>& photos,
                                       const std::vector<NamedImage>& templates) {
  std::vector<PreparedPhoto> out(photos.size());
  parallel(photos.size(), [&](std::size_t i) { out[i] = prepare_photo(photos[i], templates); });
  return out;
}

const PreparedSurvey& prepared_survey(int seed) {
  static std::mutex mutex;
  static std::map<int, std::unique_ptr<PreparedSurvey>> cache;
  const std::lock_guard<std::mutex> lock(mutex);
  std::unique_ptr<PreparedSurvey>& slot = cache[seed];
  if (!slot) {
    const GeneratedSurvey g = generated_survey(static_cast<std::uint64_t>(seed), kLabelled,
                                               kHeldOut, kPhotoSize, kThreads);
    slot = std::make_unique<PreparedSurvey>();
    slot->labels = g.labelled.labels;
    slot->labelled = prepare_all(g.labelled.photos, g.templates);
    slot->held_out_labels = g.unlabelled.labels;
    slot->held_out = prepare_all(g.unlabelled.photos, g.templates);
  }
  return *slot;
}

Tally held_out_tally(const PreparedSurvey& s, const Candidate& c) {
  std::vector<Measurement> ms(s.held_out.size());
  parallel(ms.size(), [&](std::size_t i) { ms[i] = measure_prepared(s.held_out[i], c); });
  Tally t;
  for (std::size_t i = 0; i < ms.size(); ++i) t.add(s.held_out_labels[i], ms[i]);
  return t;
}

// Agreement on stripes of one survey's search: on the labelled photos under the starting
// settings, under the recommended ones (fitted) and cross-validated; on the held-out photos
// under the starting and the recommended settings. The search as it stood had no rule for
// keeping the settings: its recommendation was the searched settings.
struct Figures {
  int seed = 0;
  int current = 0;
  int fitted = 0;
  int cross_validated = 0;
  int held_current = 0;
  int held_recommended = 0;
};

// The search as it stood before it was made to resist overfitting, on these surveys: {seed,
// current, fitted, cross-validated, held-out current, held-out recommended}, of 12 labelled and
// 40 held-out photos.
const Figures kBeforeFromCurrent[] = {
    {1, 0, 2, 0, 10, 12}, {2, 1, 2, 0, 4, 7},  {3, 1, 3, 2, 4, 4},   {4, 1, 2, 1, 6, 5},
    {5, 4, 5, 3, 4, 3},   {6, 4, 6, 5, 4, 2},  {7, 0, 2, 2, 6, 3},   {8, 4, 4, 3, 2, 6},
    {9, 2, 3, 0, 9, 8},   {10, 1, 2, 0, 7, 3}, {11, 1, 5, 3, 11, 7}, {12, 0, 2, 1, 8, 7},
};
const Figures kBeforeFromDetuned[] = {
    {1, 0, 3, 1, 0, 10}, {2, 1, 2, 1, 1, 6},  {3, 1, 3, 0, 0, 4},  {4, 1, 2, 0, 1, 5},
    {5, 2, 3, 1, 2, 1},  {6, 1, 5, 2, 2, 2},  {7, 1, 1, 0, 0, 3},  {8, 1, 4, 3, 3, 6},
    {9, 2, 3, 2, 6, 4},  {10, 0, 3, 1, 2, 2}, {11, 1, 4, 3, 0, 4}, {12, 0, 2, 0, 4, 3},
};

// The same figures for the search as it is, with the held-out agreement of the searched
// settings whether recommended or not, and whether the rule changed the settings.
struct After {
  Figures f;
  int held_searched = 0;
  bool changed = false;
};

After run_seed(int seed, const Candidate& start, const std::vector<Label>& labels) {
  const PreparedSurvey& s = prepared_survey(seed);
  const Survey survey(labels, s.labelled, fold_count(labels.size()));
  const SearchResult r = search(survey, start, GridSize::kSmall, kThreads);
  After a;
  a.f.seed = seed;
  a.f.current = r.current.tally.agree;
  a.f.fitted = r.searched.tally.agree;
  a.f.cross_validated = r.cross_validated ? r.cross_validated->agree : -1;
  a.f.held_current = held_out_tally(s, start).agree;
  a.held_searched = held_out_tally(s, r.searched.candidate).agree;
  a.changed = r.recommendation.change();
  a.f.held_recommended = a.changed ? a.held_searched : a.f.held_current;
  return a;
}

void print_table(const char* title, const std::vector<After>& rows) {
  std::printf(
      "%s\n  seed  current  fitted  cross-validated  held-out: current  searched  recommended\n",
      title);
  for (const After& a : rows) {
    std::printf("  %4d  %7d  %6d  %15d  %17d  %8d  %11d%s\n", a.f.seed, a.f.current, a.f.fitted,
                a.f.cross_validated, a.f.held_current, a.held_searched, a.f.held_recommended,
                a.changed ? "  (changed)" : "");
  }
}

// The cross-validated agreement, of the labelled photos, against the searched settings'
// agreement on the held-out photos, scaled to as many photos.
double scaled_held_out(const After& a) {
  return static_cast<double>(a.held_searched) * kLabelled / kHeldOut;
}

TEST(CarryOver, TheRecommendationDoesBetterOnThePhotosNobodyLabelled) {
  std::vector<After> from_current, from_detuned;
  int before_current = 0, before_detuned = 0, after_current = 0, after_detuned = 0;
  int held_current = 0, held_detuned = 0;
  double cv_sum = 0.0, held_sum = 0.0;
  for (std::size_t i = 0; i < std::size(kSeeds); ++i) {
    const int seed = kSeeds[i];
    const std::vector<Label>& labels = prepared_survey(seed).labels;
    from_current.push_back(run_seed(seed, kCurrent, labels));
    from_detuned.push_back(run_seed(seed, kDetuned, labels));
    const After& c = from_current.back();
    const After& d = from_detuned.back();
    // The starting settings score as they did before the change.
    EXPECT_EQ(c.f.current, kBeforeFromCurrent[i].current) << seed;
    EXPECT_EQ(c.f.held_current, kBeforeFromCurrent[i].held_current) << seed;
    EXPECT_EQ(d.f.held_current, kBeforeFromDetuned[i].held_current) << seed;
    // On no survey does the recommendation agree on fewer held-out photos than the current
    // settings. Survey 7 is the hard one: the current settings agree on none of its labelled
    // photos but on 6 of the held-out ones.
    EXPECT_GE(c.f.held_recommended, c.f.held_current) << seed;
    before_current += kBeforeFromCurrent[i].held_recommended;
    before_detuned += kBeforeFromDetuned[i].held_recommended;
    after_current += c.f.held_recommended;
    after_detuned += d.f.held_recommended;
    held_current += c.f.held_current;
    held_detuned += d.f.held_current;
    for (const After* a : {&c, &d}) {
      cv_sum += a->f.cross_validated;
      held_sum += scaled_held_out(*a);
    }
  }
  print_table("from the current settings", from_current);
  print_table("from the detuned settings", from_detuned);
  std::printf(
      "held-out agreement summed over the surveys: current %d, recommended %d (before: %d); "
      "detuned %d, recommended %d (before: %d)\n",
      held_current, after_current, before_current, held_detuned, after_detuned, before_detuned);
  EXPECT_GT(after_current, before_current);
  EXPECT_GT(after_detuned, held_detuned);
  EXPECT_GE(after_detuned, before_detuned);
  // The report's cross-validated figure is what the searched settings do on photos nobody
  // labelled, within 2 photos or 15 %. A single survey's dozen labels are easier or harder than
  // its other photos by as much (survey 5: the current settings agree on 4 of 12 labelled and 4
  // of 40 held-out photos), so the figure is compared over all the surveys.
  std::printf("cross-validated, summed: %.0f; held-out, scaled to %d photos a survey: %.1f\n",
              cv_sum, kLabelled, held_sum);
  EXPECT_LE(std::fabs(cv_sum - held_sum), std::max(2.0, 0.15 * held_sum));
}

TEST(CarryOver, LabelsNoSettingExplainsKeepTheCurrentSettings) {
  // Stripe counts and wear drawn at random: no setting can explain them, and on every survey
  // the current settings are kept, although with a dozen labels some setting hits three of them
  // now and then by luck.
  int changed = 0;
  for (const int seed : kSeeds) {
    const std::vector<Label> labels =
        test_support::random_labels(prepared_survey(seed).labels, 1000 + seed);
    const After a = run_seed(seed, kCurrent, labels);
    if (a.changed) {
      ++changed;
      std::printf("random labels, survey %d: changed, cross-validated %d against %d\n", seed,
                  a.f.cross_validated, a.f.current);
    }
  }
  std::printf("random labels: the settings changed on %d of %zu surveys\n", changed,
              std::size(kSeeds));
  EXPECT_EQ(changed, 0);
}

}  // namespace
}  // namespace cw::calibrate

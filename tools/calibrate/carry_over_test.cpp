// What the calibration's settings do on the photos nobody labelled: generated surveys of a dozen
// labelled photos each, scored on forty more photos of the same survey.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "tools/calibrate/generated_survey.h"
#include "tools/calibrate/search.h"

namespace cw::calibrate {
namespace {

using testing::generated_survey;
using testing::GeneratedSurvey;

// Small photos and two threads keep the whole file near a minute on two cores.
constexpr int kLabelled = 12;
constexpr int kHeldOut = 40;
const cv::Size kPhotoSize(320, 240);
constexpr unsigned kThreads = 2;
constexpr int kSeeds[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};

Candidate settings(double gamma, int n, double s_thresh, double dif, double ssw, double wr,
                   double sw) {
  Candidate c;
  c.gamma = gamma;
  c.num_morpho_iter = n;
  c.s_thresh = s_thresh;
  c.dif_white_line = dif;
  c.standard_white_width = ssw;
  c.width_ratio = wr;
  c.standard_white = sw;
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

template <typename Fn>
void parallel(std::size_t n, Fn fn) {
  std::atomic<std::size_t> next{0};
  auto work = [&]() {
    for (std::size_t i = next++; i < n; i = next++) fn(i);
  };
  std::vector<std::thread> pool;
  for (unsigned t = 1; t < kThreads; ++t) pool.emplace_back(work);
  work();
  for (std::thread& t : pool) t.join();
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
// under the starting and the recommended settings.
struct Figures {
  int seed = 0;
  int current = 0;
  int fitted = 0;
  int cross_validated = 0;
  int held_current = 0;
  int held_recommended = 0;

  bool operator==(const Figures& o) const {
    return seed == o.seed && current == o.current && fitted == o.fitted &&
           cross_validated == o.cross_validated && held_current == o.held_current &&
           held_recommended == o.held_recommended;
  }
};

std::ostream& operator<<(std::ostream& out, const Figures& f) {
  return out << "{" << f.seed << ", " << f.current << ", " << f.fitted << ", " << f.cross_validated
             << ", " << f.held_current << ", " << f.held_recommended << "}";
}

Figures run_seed(int seed, const Candidate& start) {
  const PreparedSurvey& s = prepared_survey(seed);
  const Survey survey(s.labels, s.labelled, fold_count(s.labels.size()));
  const SearchResult r = search(survey, start, GridSize::kSmall, kThreads);
  Figures f;
  f.seed = seed;
  f.current = r.current.tally.agree;
  f.fitted = r.recommended.tally.agree;
  f.cross_validated = r.cross_validated ? r.cross_validated->agree : -1;
  f.held_current = held_out_tally(s, start).agree;
  f.held_recommended = held_out_tally(s, r.recommended.candidate).agree;
  return f;
}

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

void print_table(const char* title, const std::vector<Figures>& rows) {
  std::printf("%s\n  seed  current  fitted  cross-validated  held-out current  recommended\n",
              title);
  for (const Figures& f : rows) {
    std::printf("  %4d  %7d  %6d  %15d  %16d  %11d\n", f.seed, f.current, f.fitted,
                f.cross_validated, f.held_current, f.held_recommended);
  }
}

TEST(CarryOver, TheSurveysShowTheFaultOfTheSearch) {
  std::vector<Figures> from_current, from_detuned;
  int faults = 0;
  for (std::size_t i = 0; i < std::size(kSeeds); ++i) {
    from_current.push_back(run_seed(kSeeds[i], kCurrent));
    from_detuned.push_back(run_seed(kSeeds[i], kDetuned));
    EXPECT_EQ(from_current.back(), kBeforeFromCurrent[i]);
    EXPECT_EQ(from_detuned.back(), kBeforeFromDetuned[i]);
    if (from_current.back().held_recommended <= from_current.back().held_current) ++faults;
  }
  print_table("from the current settings", from_current);
  print_table("from the detuned settings", from_detuned);
  // On most surveys the recommendation does no better on the photos nobody labelled.
  EXPECT_GE(faults, 7);
}

}  // namespace
}  // namespace cw::calibrate

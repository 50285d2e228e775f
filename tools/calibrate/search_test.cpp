#include "tools/calibrate/search.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "common/settings_table.h"
#include "tools/calibrate/choice.h"
#include "tools/calibrate/test_scenes.h"

namespace cw::calibrate {
namespace {

using measure::MeasureError;
using test_support::label;
using test_support::make_scene;
using test_support::TestScene;

// Settings that close the 8-pixel gaps between the stripes and suppress no colour.
Candidate poor() {
  Candidate c;
  c.mask.gamma = 1.0;
  c.mask.s_thresh = 255.0;
  c.mask.num_morpho_iter = 3;
  c.count.dif_white_line = 0.2;
  c.count.standard_white_width = 0.5;
  c.count.width_ratio = 0.5;
  c.count.standard_white = 0.5;
  return c;
}

PreparedPhoto prepared(const TestScene& s) {
  return prepare_photo(NamedImage{"p", s.photo}, {NamedImage{"t", s.templ}});
}

Survey survey_of(const std::vector<TestScene>& scenes, const std::vector<Label>& labels) {
  std::vector<PreparedPhoto> p;
  for (const TestScene& s : scenes) p.push_back(prepared(s));
  return Survey(labels, std::move(p), fold_count(labels.size()));
}

TEST(Grid, TheGridHoldsTheCurrentValuesAndNumbersCandidatesMaskMajor) {
  Candidate cur = poor();
  cur.mask.gamma = 1.23;
  cur.count.standard_white = 0.5;  // already a grid value: not repeated
  const Grid g = search_grid(cur, GridSize::kFull);
  EXPECT_EQ(g.gamma, (std::vector<double>{0.5, 0.7, 1.0, 1.23, 1.4, 2.0}));
  EXPECT_EQ(g.standard_white, (std::vector<double>{0.3, 0.5, 0.7}));
  EXPECT_EQ(g.size(), g.mask_combinations() * g.count_combinations());

  const Grid small = search_grid(cur, GridSize::kSmall);
  std::set<std::tuple<double, double, int, double, double, double, double>> seen;
  bool has_current = false;
  for (std::size_t i = 0; i < small.size(); ++i) {
    const Candidate c = small.at(i);
    const MaskParams m = small.mask_at(i / small.count_combinations());
    const measure::CountParams p = small.count_at(i % small.count_combinations());
    EXPECT_EQ(c.mask.gamma, m.gamma);
    EXPECT_EQ(c.mask.num_morpho_iter, m.num_morpho_iter);
    EXPECT_EQ(c.mask.s_thresh, m.s_thresh);
    EXPECT_EQ(c.count.standard_white_width, p.standard_white_width);
    EXPECT_EQ(c.count.standard_white, p.standard_white);
    seen.insert({c.mask.gamma, c.mask.s_thresh, c.mask.num_morpho_iter, c.count.dif_white_line,
                 c.count.standard_white_width, c.count.width_ratio, c.count.standard_white});
    has_current = has_current || c == cur;
  }
  EXPECT_EQ(seen.size(), small.size());  // every combination once
  EXPECT_TRUE(has_current);
}

TEST(Grid, BothGridsSearchWithinTheSettingsSensibleRanges) {
  for (const GridSize size : {GridSize::kFull, GridSize::kSmall}) {
    const Grid g = search_grid(poor(), size);
    for (std::size_t i = 0; i < g.size(); ++i) {
      const Settings s = with_candidate(Settings{}, g.at(i));
      for_each_numeric_setting([&](const auto& row) {
        EXPECT_GE(s.*row.member, row.low) << row.key << " of candidate " << i;
        EXPECT_LE(s.*row.member, row.high) << row.key << " of candidate " << i;
      });
    }
  }
}

TEST(Stages, TheSyntheticScenesBehaveAsTheTestsAssume) {
  struct Case {
    bool yellow;
    int n;
    double s_thresh;
    bool ok;
    int seen;
  };
  const Case cases[] = {
      {false, 1, 255.0, true, 5},   // every stripe is a run
      {false, 3, 255.0, false, 0},  // the closing merges the stripes: "error:1"
      {true, 1, 255.0, true, 6},    // the yellow box looks like one more stripe
      {true, 1, 60.0, true, 5},     // unless colour suppression removes it
  };
  for (const Case& c : cases) {
    Candidate cand = poor();
    cand.mask.num_morpho_iter = c.n;
    cand.mask.s_thresh = c.s_thresh;
    const Measurement m = measure_prepared(prepared(make_scene(5, c.yellow, true)), cand);
    EXPECT_EQ(m.result.ok(), c.ok) << c.yellow << " " << c.n << " " << c.s_thresh;
    EXPECT_EQ(m.stripes_seen, c.seen) << c.yellow << " " << c.n << " " << c.s_thresh;
  }
}

TEST(Stages, APhotoNoTemplateFitsFailsUnderEverySetting) {
  const TestScene s = make_scene(4, false, false);
  const PreparedPhoto p =
      prepare_photo(NamedImage{"p", s.photo}, {NamedImage{"big", cv::Mat(130, 10, CV_8UC3)}});
  ASSERT_TRUE(p.failure.has_value());
  EXPECT_EQ(*p.failure, MeasureError::kNotMeasured);
  EXPECT_EQ(p.not_located, locate::LocateError::kNoUsableTemplate);
  const Measurement m = measure_prepared(p, poor());
  ASSERT_FALSE(m.result.ok());
  EXPECT_EQ(m.result.error(), MeasureError::kNotMeasured);
}

TEST(Stages, SharedWearRunsGiveWhatEachCountSettingGivesAlone) {
  // Settings that reach every outcome: counts, "error:2" (threshold above every run), undefined
  // widths (width_ratio 1) and different band thresholds.
  Grid g;
  g.dif_white_line = {0.05, 0.2, 0.9};
  g.standard_white_width = {0.3, 0.5, 0.9, 1.5};
  g.width_ratio = {0.2, 0.7, 1.0};
  g.standard_white = {0.1, 0.5, 0.95};
  std::vector<measure::CountParams> params;
  for (std::size_t j = 0; j < g.count_combinations(); ++j) params.push_back(g.count_at(j));

  for (const TestScene& s : {make_scene(5, true, true), make_scene(3, false, false, 20)}) {
    for (int n : {1, 3}) {
      MaskParams mp{1.0, 255.0, n};
      const MaskStage stage = mask_stage(prepared(s), mp);
      const std::vector<Measurement> all = count_stage_all(stage, params);
      ASSERT_EQ(all.size(), params.size());
      std::set<int> outcomes;
      for (std::size_t j = 0; j < params.size(); ++j) {
        const Measurement alone = count_stage(stage, params[j]);
        EXPECT_TRUE(all[j] == alone) << "setting " << j << " n " << n;
        outcomes.insert(alone.result.ok() ? -1 : static_cast<int>(alone.result.error()));
      }
      // The settings above do reach several outcomes.
      if (n == 1) {
        EXPECT_GE(outcomes.size(), 3u);
      }
    }
  }
}

TEST(Scoring, FoldsOnlyWithEnoughLabels) {
  const std::pair<std::size_t, int> cases[] = {{1, 1}, {7, 1}, {8, 4}, {9, 4}, {10, 5}, {400, 5}};
  for (const auto& [n, folds] : cases) EXPECT_EQ(fold_count(n), folds) << n;
}

TEST(Search, EvaluationIsTheSameOnOneThreadOrMany) {
  const std::vector<TestScene> scenes = {make_scene(5, true, true), make_scene(4, false, true, 10),
                                         make_scene(3, true, false, -10)};
  const Survey survey = survey_of(scenes, {label(5, 10.0), label(4), label(3, 20.0)});
  const Grid g = search_grid(poor(), GridSize::kSmall);
  const Evaluation one = evaluate(survey, g, 1);
  const Evaluation many = evaluate(survey, g, 4);
  ASSERT_EQ(one.tallies.size(), many.tallies.size());
  for (std::size_t i = 0; i < one.tallies.size(); ++i)
    EXPECT_TRUE(one.tallies[i] == many.tallies[i]);
  // Every tally is what measuring the photos one by one gives.
  for (std::size_t i = 0; i < g.size(); ++i) {
    Tally direct;
    for (std::size_t p = 0; p < survey.size(); ++p) {
      direct.add(survey.label(p), measure_prepared(survey.prepared(p), g.at(i)));
    }
    EXPECT_TRUE(one.tally(i) == direct) << "candidate " << i;
  }
}

TEST(Search, PoorSettingsAreImproved) {
  std::vector<TestScene> scenes;
  std::vector<Label> labels;
  for (int i = 0; i < 8; ++i) {
    const int stripes = 3 + i % 4;
    scenes.push_back(make_scene(stripes, i % 2 == 0, i % 3 == 0, 3 * i));
    labels.push_back(label(stripes));
  }
  const Survey survey = survey_of(scenes, labels);
  const SearchResult r = search(survey, poor(), GridSize::kSmall, 4);
  EXPECT_EQ(r.current.candidate, poor());
  EXPECT_EQ(r.current.tally.agree, 0);
  // Every fold's choice carries over to the fold, far beyond the margin: the change is made.
  EXPECT_EQ(r.recommendation.verdict, Verdict::kChange);
  EXPECT_EQ(r.recommendation.margin, 2);
  EXPECT_EQ(r.recommended.candidate, r.searched.candidate);
  EXPECT_EQ(r.recommended.tally.agree, 8);
  EXPECT_EQ(r.recommended.candidate.mask.num_morpho_iter, 1);
  EXPECT_LT(r.recommended.candidate.mask.s_thresh, 255.0);
  ASSERT_TRUE(r.cross_validated.has_value());
  EXPECT_EQ(r.cross_validated->photos, 8);
  EXPECT_EQ(r.cross_validated->agree, 8);
  ASSERT_FALSE(r.top.empty());
  EXPECT_EQ(r.top.front().candidate, r.recommended.candidate);
  for (std::size_t i = 1; i < r.top.size(); ++i) {
    EXPECT_LE(r.top[i - 1].plateau, r.top[i].plateau);
    EXPECT_NE(r.top[i].candidate, r.top[i - 1].candidate);
  }
  // The recommendation is the nearest to the current settings among the equally good: only the
  // two settings that were at fault change.
  Candidate expect = poor();
  expect.mask.num_morpho_iter = 1;
  expect.mask.s_thresh = r.recommended.candidate.mask.s_thresh;
  EXPECT_EQ(r.recommended.candidate, expect);
}

TEST(Search, GoodSettingsStayAsTheyAre) {
  Candidate good = poor();
  good.mask.num_morpho_iter = 1;
  good.mask.s_thresh = 60.0;
  const Survey survey =
      survey_of({make_scene(4, true, false), make_scene(5, false, true)}, {label(4), label(5)});
  const SearchResult r = search(survey, good, GridSize::kSmall, 2);
  EXPECT_EQ(r.recommended.candidate, good);
  EXPECT_EQ(r.recommended.tally.agree, 2);
  EXPECT_FALSE(r.cross_validated.has_value());  // two labels are too few
  EXPECT_EQ(r.recommendation.verdict, Verdict::kKeepTooFewLabels);
  EXPECT_EQ(r.recommendation.labels_needed, 6);
}

TEST(Search, WithTooFewLabelsTheCurrentSettingsStayHoweverPoor) {
  // Five photos the poor settings all get wrong and the search gets right: still no change,
  // because nothing can check that the searched settings carry over.
  std::vector<TestScene> scenes;
  std::vector<Label> labels;
  for (int i = 0; i < 5; ++i) {
    scenes.push_back(make_scene(3 + i % 3, i % 2 == 0, false, 4 * i));
    labels.push_back(label(3 + i % 3));
  }
  const SearchResult r = search(survey_of(scenes, labels), poor(), GridSize::kSmall, 2);
  EXPECT_EQ(r.current.tally.agree, 0);
  EXPECT_EQ(r.searched.tally.agree, 5);
  EXPECT_EQ(r.recommendation.verdict, Verdict::kKeepTooFewLabels);
  EXPECT_EQ(r.recommendation.labels_needed, 3);
  EXPECT_EQ(r.recommended.candidate, poor());
  EXPECT_TRUE(r.recommended.tally == r.current.tally);
}

TEST(Search, CrossValidationScoresEachFoldWithSettingsChosenWithoutIt) {
  // Eight copies of one scene with a yellow box: folds 0 and 1 (photos 0, 4, 1, 5) are labelled
  // as if the box were a stripe, which only settings without colour suppression see; folds 2 and
  // 3 as painted, which only suppression gives. No setting satisfies both halves.
  std::vector<TestScene> scenes;
  std::vector<Label> labels;
  for (int i = 0; i < 8; ++i) {
    scenes.push_back(make_scene(4, true, false, i));
    labels.push_back(label(i % 4 < 2 ? 5 : 4));
  }
  Candidate cur = poor();
  cur.mask.num_morpho_iter = 1;  // sees the box as a stripe: agrees with the first half
  const Survey survey = survey_of(scenes, labels);
  ASSERT_EQ(survey.folds(), 4);
  const SearchResult r = search(survey, cur, GridSize::kSmall, 4);
  EXPECT_EQ(r.searched.tally.agree, 4);
  ASSERT_TRUE(r.cross_validated.has_value());
  // Without its own fold, each half is outvoted by the other, so every fold is scored with the
  // settings that fit the other half: nothing agrees. Choosing with the held-out photos would
  // have scored 4.
  EXPECT_EQ(r.cross_validated->agree, 0);
  EXPECT_EQ(r.cross_validated->photos, 8);
  // So the settings stay: they agree on 4 of the same photos.
  EXPECT_FALSE(r.recommendation.change());
  EXPECT_EQ(r.recommended.candidate, cur);
}

}  // namespace
}  // namespace cw::calibrate

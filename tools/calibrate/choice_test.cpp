#include "tools/calibrate/choice.h"

#include <gtest/gtest.h>

#include <vector>

namespace cw::calibrate {
namespace {

// A grid whose only list with more than one value is gamma.
Grid gamma_grid(const std::vector<double>& gammas) {
  Grid g;
  g.gamma = gammas;
  g.s_thresh = {80.0};
  g.num_morpho_iter = {2};
  g.dif_white_line = {0.2};
  g.standard_white_width = {0.5};
  g.width_ratio = {0.6};
  g.standard_white = {0.5};
  return g;
}

// An evaluation with one fold whose tallies hold the given misses (no wear estimates), so that
// each candidate's loss is its misses over kErrorMiss.
Evaluation with_misses(const Grid& g, const std::vector<int>& misses, int agree = 0) {
  Evaluation ev;
  ev.grid = g;
  ev.folds = 1;
  for (int m : misses) {
    Tally t;
    t.photos = 12;
    t.agree = agree;
    t.measured = 12;
    t.miss = m;
    ev.tallies.push_back(t);
  }
  return ev;
}

TEST(Plateau, EachCandidateIsAveragedWithItsNeighboursAlongEveryList) {
  // Two lists of three values: the neighbours of the middle are the four candidates one step
  // along gamma or s_thresh, never the corners.
  Grid g = gamma_grid({1.0, 1.5, 2.0});
  g.s_thresh = {40.0, 80.0, 150.0};
  ASSERT_EQ(g.size(), 9u);
  // Candidate index = gamma position * 3 + s_thresh position.
  const std::vector<int> misses = {60, 6, 60, 12, 0, 18, 60, 24, 60};
  const Evaluation ev = with_misses(g, misses);
  const std::vector<double> p = plateau_losses(ev, -1);
  ASSERT_EQ(p.size(), 9u);
  auto l = [&](int i) { return misses[static_cast<std::size_t>(i)] / double(kErrorMiss); };
  EXPECT_DOUBLE_EQ(p[4], (l(4) + l(1) + l(7) + l(3) + l(5)) / 5);  // middle: four neighbours
  EXPECT_DOUBLE_EQ(p[0], (l(0) + l(3) + l(1)) / 3);                // corner: two
  EXPECT_DOUBLE_EQ(p[5], (l(5) + l(2) + l(8) + l(4)) / 4);         // edge: three
}

TEST(Plateau, TheMiddleOfAPlateauBeatsALuckySpike) {
  // Candidate 1 misses nothing but its neighbours miss a lot; candidates 4 to 6 all do fairly
  // well. The plateau's middle, 5, is chosen.
  const Grid g = gamma_grid({0.5, 0.7, 1.0, 1.2, 1.4, 1.6, 1.8, 2.0});
  const Evaluation ev = with_misses(g, {40, 0, 40, 40, 8, 6, 8, 40});
  const Candidate current = g.at(7);
  const Choice c = choose({&ev}, -1, current);
  EXPECT_EQ(c.candidate.mask.gamma, 1.6);
  EXPECT_DOUBLE_EQ(c.loss, 1.0);
  EXPECT_DOUBLE_EQ(c.plateau, (8 + 6 + 8) / 3.0 / kErrorMiss);
  const std::vector<Choice> top = ranking({&ev}, current, 3);
  ASSERT_EQ(top.size(), 3u);
  EXPECT_EQ(top[0].candidate, c.candidate);
  EXPECT_LE(top[0].plateau, top[1].plateau);
  EXPECT_LE(top[1].plateau, top[2].plateau);
  EXPECT_NE(top[1].candidate, top[0].candidate);
}

TEST(Plateau, AmongTheBestPlateausTheNearestThenTheSmallerLossThenMoreAgreementWins) {
  const Grid g = gamma_grid({0.5, 1.0, 1.5, 2.0, 2.5});
  {
    // Equal plateaus (all 12): the smaller own loss wins.
    const Evaluation ev = with_misses(g, {12, 12, 12, 12, 12});
    const Choice c = choose({&ev}, -1, g.at(4));
    EXPECT_EQ(c.candidate, g.at(4));  // everything equal: the current settings themselves
  }
  {
    // Losses 3, 0, 1, 3, 0 (whole numbers, so that the sums are exact): candidates 1, 2 and 3
    // share the best plateau, 4/3; the nearest to the current settings wins over the smallest
    // own loss.
    const Evaluation ev = with_misses(g, {18, 0, 6, 18, 0});
    const std::vector<double> p = plateau_losses(ev, -1);
    EXPECT_EQ(p[1], p[2]);
    EXPECT_EQ(p[2], p[3]);
    EXPECT_EQ(choose({&ev}, -1, g.at(3)).candidate, g.at(3));
    EXPECT_EQ(choose({&ev}, -1, g.at(4)).candidate, g.at(3));
    EXPECT_EQ(choose({&ev}, -1, g.at(0)).candidate, g.at(1));
  }
  {
    // Losses 0, 3, 0, 1, 2: candidates 1 and 3 share the best plateau, 1, and stand as near the
    // current candidate 2 (plateau 4/3, not among the best); the smaller own loss wins.
    const Evaluation ev = with_misses(g, {0, 18, 0, 6, 12});
    const std::vector<double> p = plateau_losses(ev, -1);
    EXPECT_EQ(p[1], p[3]);
    EXPECT_GT(p[2], p[1]);
    EXPECT_EQ(choose({&ev}, -1, g.at(2)).candidate, g.at(3));
  }
  {
    // A plateau loss within 1 % of the best counts as one of the best; 2 % above it does not.
    const Grid wide = gamma_grid({1.0, 2.0, 3.0});
    const Evaluation near = with_misses(wide, {600, 600, 606});  // 100, 100, 101: p 100 .. 100.5
    EXPECT_EQ(choose({&near}, -1, wide.at(2)).candidate, wide.at(2));
    const Evaluation far = with_misses(wide, {600, 600, 636});  // p 100, 102, 103
    EXPECT_EQ(choose({&far}, -1, wide.at(2)).candidate, wide.at(0));
  }
  {
    // Equal losses and plateaus, more agreement in a second evaluation of the same grid.
    const Evaluation a = with_misses(g, {6, 6, 6, 6, 6}, 2);
    const Evaluation b = with_misses(g, {6, 6, 6, 6, 6}, 3);
    const Choice c = choose({&a, &b}, -1, g.at(0));
    EXPECT_EQ(c.tally.agree, 3);
    EXPECT_EQ(c.candidate, g.at(0));
  }
}

TEST(Plateau, FoldsLeftOutAreLeftOutOfTheNeighboursToo) {
  Grid g = gamma_grid({1.0, 1.5, 2.0});
  Evaluation ev;
  ev.grid = g;
  ev.folds = 2;
  // Fold 0 favours gamma 1.0, fold 1 favours 2.0.
  const int misses[3][2] = {{0, 30}, {15, 15}, {30, 0}};
  for (const auto& m : misses) {
    for (int f = 0; f < 2; ++f) {
      Tally t;
      t.photos = 6;
      t.miss = m[f];
      ev.tallies.push_back(t);
    }
  }
  EXPECT_EQ(choose({&ev}, 1, g.at(1)).candidate.mask.gamma, 1.0);
  EXPECT_EQ(choose({&ev}, 0, g.at(1)).candidate.mask.gamma, 2.0);
  const std::optional<Tally> held = find_fold_tally({&ev}, g.at(0), 1);
  ASSERT_TRUE(held.has_value());
  EXPECT_EQ(held->miss, 30);
  const std::optional<Choice> found = find_choice({&ev}, g.at(2), 0);
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->tally.miss, 0);
  EXPECT_DOUBLE_EQ(found->plateau, (0 + 15) / 2.0 / kErrorMiss);
  Candidate elsewhere = g.at(0);
  elsewhere.mask.gamma = 3.0;
  EXPECT_FALSE(find_choice({&ev}, elsewhere).has_value());
  EXPECT_FALSE(find_fold_tally({&ev}, elsewhere, 0).has_value());
}

TEST(Distance, StepsAreScaledByEachListsSpan) {
  Grid g = gamma_grid({0.5, 2.5});
  g.num_morpho_iter = {1, 2, 3, 5};
  Candidate a = g.at(0);
  Candidate b = a;
  b.mask.gamma = 1.5;
  b.mask.num_morpho_iter = 4;
  EXPECT_DOUBLE_EQ(distance(b, a, g), 1.0 / 2.0 + 3.0 / 4.0);
  EXPECT_EQ(distance(a, a, g), 0.0);
}

}  // namespace
}  // namespace cw::calibrate

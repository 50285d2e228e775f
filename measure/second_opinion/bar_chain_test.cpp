#include "measure/second_opinion/bar_chain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace cw::measure {
namespace {

BarBlob horizontal(double y, double thickness, double length = 200.0) {
  BarBlob b;
  b.center = cv::Point2d(150.0, y);
  b.along = cv::Point2d(1.0, 0.0);
  b.length = length;
  b.thickness = thickness;
  b.extent = thickness;
  b.pixels = static_cast<int>(length * thickness);
  return b;
}

// Bars at the given middles, each as thick as half the spacing around it.
std::vector<BarBlob> bars_at(const std::vector<double>& ys) {
  std::vector<BarBlob> out;
  for (std::size_t i = 0; i < ys.size(); ++i) {
    const double before = i > 0 ? ys[i] - ys[i - 1] : ys[i + 1] - ys[i];
    const double after = i + 1 < ys.size() ? ys[i + 1] - ys[i] : before;
    out.push_back(horizontal(ys[i], 0.25 * (before + after)));
  }
  return out;
}

TEST(FittedPosition, IsTheProjectiveMapOfTheBarIndex) {
  EXPECT_DOUBLE_EQ(*fitted_position({10.0, 5.0, 0.0}, 3.0), 35.0);
  EXPECT_DOUBLE_EQ(*fitted_position({10.0, 0.0, 0.5}, 2.0), 10.0);
  EXPECT_FALSE(fitted_position({10.0, 0.0, -0.5}, 2.0));  // past the horizon
  EXPECT_FALSE(fitted_position({1.0, 2.0}, 1.0));
}

TEST(BarChains, ChainsEquallySpacedAndPerspectiveSpacedBars) {
  struct Case {
    const char* name;
    std::vector<double> ys;
  };
  const Case cases[] = {
      {"equal spacing", {20, 60, 100, 140, 180, 220}},
      // Bar k of equally spaced bars seen from the pavement: 400 k / (k + 4).
      {"perspective", {0, 80, 133.33, 171.43, 200, 222.22}},
  };
  for (const Case& c : cases) {
    std::vector<BarBlob> bars = bars_at(c.ys);
    std::swap(bars[0], bars[3]);  // the order given does not matter
    const std::vector<BarChain> chains = bar_chains(bars, BarChainRules());
    ASSERT_EQ(chains.size(), 1u) << c.name;
    EXPECT_EQ(chains[0].bars.size(), c.ys.size()) << c.name;
    EXPECT_EQ(irregularity(chains[0], BarChainRules()), "") << c.name;
  }
}

TEST(BarChains, KeepsTheSpacingOfAWornBarAndOfBarsTurningAway) {
  // Bar k of equally spaced bars seen from the pavement: 400 k / (k + 4).
  const std::vector<double> ys = {0, 80, 133.33, 171.43, 200, 222.22};
  struct Case {
    const char* name;
    double piece_shift;      // bar 3 is only its left end, its middle this far off the others'
    double nearest_degrees;  // the nearest bar turned by this much (towards a vanishing point)
  };
  const Case cases[] = {
      {"as seen", 0.0, 0.0},
      // A neighbour shifted along the bar still lies on the side it lies across from.
      {"a worn bar, its left end left", -65.0, 0.0},
      // Measured on the nearest bar's normal, the shifted piece would sit 11 pixels off.
      {"a worn bar and the nearest bar turned", -65.0, 10.0},
  };
  for (const Case& c : cases) {
    std::vector<BarBlob> bars = bars_at(ys);
    for (BarBlob& b : bars) b.elongated = true;
    if (c.piece_shift != 0.0) {
      bars[3].center.x += c.piece_shift;
      bars[3].length = 70.0;
      bars[3].pixels = static_cast<int>(bars[3].length * bars[3].thickness);
    }
    const double a = c.nearest_degrees * 3.14159265358979323846 / 180.0;
    bars[0].along = cv::Point2d(std::cos(a), std::sin(a));
    const std::vector<BarChain> chains = bar_chains(bars, BarChainRules());
    ASSERT_EQ(chains.size(), 1u) << c.name;
    ASSERT_EQ(chains[0].bars.size(), ys.size()) << c.name;
    EXPECT_EQ(irregularity(chains[0], BarChainRules()), "") << c.name;
    for (std::size_t k = 0; k < ys.size(); ++k) {
      EXPECT_NEAR(chains[0].positions[k], ys[k], 0.01 * ys[k]) << c.name << ", bar " << k;
    }
  }
}

TEST(BarChains, SplitsWhereTheGapIsTooWideOrTheBarsTurn) {
  std::vector<BarBlob> bars = bars_at({20, 60, 100, 140});
  bars.push_back(horizontal(300, 20));  // a kerb far beyond the last bar
  BarBlob turned = horizontal(180, 20);
  turned.along = cv::Point2d(0.6, 0.8);  // a bar at 53 degrees
  bars.push_back(turned);
  const std::vector<BarChain> chains = bar_chains(bars, BarChainRules());
  ASSERT_EQ(chains.size(), 1u);
  EXPECT_EQ(chains[0].bars.size(), 4u);
}

TEST(Irregularity, NamesAJumpInTheSpacingAndABarOffTheFit) {
  struct Case {
    const char* name;
    std::vector<double> ys;
    const char* reason;
  };
  const Case cases[] = {
      {"a jump", {20, 40, 60, 140, 160}, "the spacing of the bars jumps"},
      {"off the fit",
       {0, 40, 80, 134, 160, 200, 240},
       "a bar lies off the perspective spacing of the run"},
  };
  for (const Case& c : cases) {
    // Chained with loose gaps, so that the run is judged by its spacing alone.
    BarChainRules loose;
    loose.min_gap = 0.0;
    loose.max_gap = 100.0;
    const std::vector<BarChain> chains = bar_chains(bars_at(c.ys), loose);
    ASSERT_EQ(chains.size(), 1u) << c.name;
    EXPECT_EQ(irregularity(chains[0], BarChainRules()), c.reason) << c.name;
  }
}

TEST(Irregularity, TakesAFarBarThickerOrLongerThanTheOneBeforeForAKerb) {
  // Bar k of equally spaced bars seen from the pavement: 400 k / (k + 4), narrowing with k.
  const std::vector<double> ys = {0, 80, 133.33, 171.43, 200, 222.22};
  struct Case {
    const char* name;
    bool reversed;           // the run narrows towards its first bar instead
    std::size_t bar;         // the bar changed, counted from the near end
    double thickness_scale;  // its thickness and length times these
    double length_scale;
    const char* reason;
  };
  const char* kerb =
      "the farthest bar is thicker or longer than the one before it (a kerb or a line)";
  const Case cases[] = {
      {"as seen", false, 0, 1.0, 1.0, ""},
      {"far bar thicker", false, 5, 1.6, 1.0, kerb},
      {"far bar longer", false, 5, 1.0, 1.3, kerb},
      {"far bar thicker, run reversed", true, 5, 1.6, 1.0, kerb},
      {"far bar a little thicker", false, 5, 1.1, 1.1, ""},
      // The nearest bar thinner and shorter: cut by the photo's edge.
      {"near bar cut", false, 0, 0.6, 0.8, ""},
  };
  for (const Case& c : cases) {
    std::vector<BarBlob> bars = bars_at(ys);
    for (BarBlob& b : bars) b.elongated = true;  // bars by their shape, with a direction
    bars[c.bar].thickness *= c.thickness_scale;
    bars[c.bar].extent *= c.thickness_scale;
    bars[c.bar].length *= c.length_scale;
    if (c.reversed) {
      for (BarBlob& b : bars) b.center.y = 300.0 - b.center.y;
    }
    const std::vector<BarChain> chains = bar_chains(bars, BarChainRules());
    ASSERT_EQ(chains.size(), 1u) << c.name;
    ASSERT_EQ(chains[0].bars.size(), ys.size()) << c.name;
    EXPECT_EQ(irregularity(chains[0], BarChainRules()), c.reason) << c.name;
  }
}

}  // namespace
}  // namespace cw::measure

#include "tools/generate/scene.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>
#include "tools/generate/hard_scenes.h"

namespace cw::tools {
namespace {

bool same_image(const cv::Mat& a, const cv::Mat& b) {
  if (a.size() != b.size() || a.type() != b.type()) return false;
  cv::Mat diff;
  cv::absdiff(a, b, diff);
  return cv::countNonZero(diff.reshape(1)) == 0;
}

// A scene whose bars are the only bright marks on the band: no wear, tilt, shadow or tyre
// marks, so the truth can be read back from the pixels.
SceneParams clean(int width, int height, int stripes) {
  SceneParams p;
  p.width = width;
  p.height = height;
  p.stripes = stripes;
  p.worn_fraction = 0.0;
  p.tilt_deg = 0.0;
  p.shadow = false;
  p.tyre_marks = false;
  p.span = std::min(0.9, 0.4 + 0.04 * stripes);
  return p;
}

cv::Mat grey_of(const cv::Mat& bgr) {
  cv::Mat g;
  cv::cvtColor(bgr, g, cv::COLOR_BGR2GRAY);
  return g;
}

// Runs of pixels brighter than halfway between the darkest and brightest of the samples.
std::vector<int> bright_runs(const std::vector<int>& samples) {
  const auto [lo, hi] = std::minmax_element(samples.begin(), samples.end());
  const int threshold = (*lo + *hi) / 2;
  std::vector<int> runs;
  int run = 0;
  for (int s : samples) {
    if (s > threshold) {
      ++run;
    } else if (run > 0) {
      runs.push_back(run);
      run = 0;
    }
  }
  if (run > 0) runs.push_back(run);
  return runs;
}

// Columns of the bars at the band's middle row, with half a gap to spare on each side.
std::vector<int> middle_row(const Scene& s) {
  const double bar = s.truth.stripe_width_px;
  const double gap = bar * s.params.gap_m / s.params.bar_width_m;
  const double half = (s.truth.stripes * bar + (s.truth.stripes - 1) * gap) / 2.0 + gap / 2.0;
  const cv::Mat g = grey_of(s.bgr);
  const int row = static_cast<int>(s.crossing_centre.y);
  std::vector<int> out;
  for (int x = static_cast<int>(s.crossing_centre.x - half);
       x <= static_cast<int>(s.crossing_centre.x + half); ++x) {
    out.push_back(g.at<std::uint8_t>(row, x));
  }
  return out;
}

TEST(RenderScene, SameSeedGivesTheSameImageAndOtherSeedsDiffer) {
  std::mt19937_64 rng(11);
  const SceneParams p = random_params(rng, 800, 600);
  const Scene a = render_scene(p, 5);
  const Scene b = render_scene(p, 5);
  EXPECT_TRUE(same_image(a.bgr, b.bgr));
  EXPECT_EQ(a.crossing_box, b.crossing_box);
  EXPECT_EQ(a.truth.worn_fraction, b.truth.worn_fraction);
  EXPECT_FALSE(same_image(a.bgr, render_scene(p, 6).bgr));
}

TEST(RenderScene, ImageDoesNotDependOnTheNumberOfThreads) {
  std::mt19937_64 rng(12);
  const SceneParams p = random_params(rng, 1024, 768);
  const int threads = cv::getNumThreads();
  cv::setNumThreads(1);
  const Scene single = render_scene(p, 9);
  cv::setNumThreads(threads);
  const Scene many = render_scene(p, 9);
  EXPECT_TRUE(same_image(single.bgr, many.bgr));
}

TEST(RenderScene, ProducesTheRequestedSizeWithTheCrossingInside) {
  const cv::Size sizes[] = {{32, 32}, {160, 120}, {640, 480}, {1920, 1080}, {4000, 3000}};
  std::mt19937_64 rng(13);
  for (const cv::Size& size : sizes) {
    SCOPED_TRACE(::testing::Message() << size);
    const Scene s = render_scene(random_params(rng, size.width, size.height), rng());
    EXPECT_EQ(s.bgr.size(), size);
    EXPECT_EQ(s.bgr.type(), CV_8UC3);
    EXPECT_FALSE(s.crossing_box.empty());
    EXPECT_EQ(s.crossing_box & cv::Rect(cv::Point(), size), s.crossing_box);
    // The whole crossing is in the picture, not cut by the border.
    EXPECT_GT(s.crossing_box.x, 0);
    EXPECT_LT(s.crossing_box.br().x, size.width);
    EXPECT_LT(s.crossing_box.br().y, size.height);
    EXPECT_TRUE(s.crossing_box.contains(s.crossing_centre));
    EXPECT_GT(s.truth.stripe_width_px, 0.0);
    EXPECT_GT(s.truth.band_height_px, 0.0);
    EXPECT_LE(s.truth.band_height_px, s.crossing_box.height);
  }
}

TEST(RandomParams, StayInTheirRangesAndCoverThem) {
  std::mt19937_64 rng(14);
  std::set<int> stripes;
  std::set<std::pair<int, int>> sizes;
  int shadows = 0;
  double most_worn = 0.0;
  for (int i = 0; i < 400; ++i) {
    const SceneParams p = random_params(rng);
    stripes.insert(p.stripes);
    sizes.insert({p.width, p.height});
    shadows += p.shadow ? 1 : 0;
    most_worn = std::max(most_worn, p.worn_fraction);
    ASSERT_GE(p.worn_fraction, 0.0);
    ASSERT_LE(p.worn_fraction, 0.5);
    ASSERT_LE(std::fabs(p.tilt_deg), 6.0);
    ASSERT_TRUE(p.cars > 0 || p.sign) << "every photo shows something strongly coloured";
  }
  EXPECT_EQ(stripes, (std::set<int>{3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
  EXPECT_EQ(sizes.size(), typical_photo_sizes().size());
  EXPECT_GT(most_worn, 0.45);
  EXPECT_GT(shadows, 100);
  EXPECT_LT(shadows, 220);
}

TEST(RandomParams, SameEngineStateGivesTheSameParameters) {
  std::mt19937_64 a(15), b(15);
  for (int i = 0; i < 20; ++i) {
    const SceneParams p = random_params(a), q = random_params(b);
    ASSERT_EQ(p.width, q.width);
    ASSERT_EQ(p.stripes, q.stripes);
    ASSERT_EQ(p.worn_fraction, q.worn_fraction);
    ASSERT_EQ(p.tilt_deg, q.tilt_deg);
    ASSERT_EQ(p.span, q.span);
    ASSERT_EQ(p.jpeg_quality, q.jpeg_quality);
  }
}

// The stripe count, stripe width and band height of the truth are what the pixels show.
TEST(RenderScene, TruthMatchesThePaintedBars) {
  struct Case {
    int width, height, stripes;
    std::uint64_t seed;
  };
  const Case cases[] = {{640, 480, 3, 1},   {640, 480, 12, 2},  {1280, 720, 6, 3},
                        {1920, 1080, 9, 4}, {1024, 768, 5, 5},  {4000, 3000, 7, 6},
                        {320, 240, 4, 7},   {1440, 1080, 11, 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << " stripes " << c.stripes);
    const Scene s = render_scene(clean(c.width, c.height, c.stripes), c.seed);
    EXPECT_EQ(s.truth.stripes, c.stripes);
    EXPECT_EQ(s.truth.worn_fraction, 0.0);
    const std::vector<int> runs = bright_runs(middle_row(s));
    ASSERT_EQ(static_cast<int>(runs.size()), c.stripes);
    for (int run : runs) {
      EXPECT_NEAR(run, s.truth.stripe_width_px, 1.5 + 0.05 * s.truth.stripe_width_px);
    }
    // Down the middle of a bar near the centre, the paint spans the band height.
    const double bar = s.truth.stripe_width_px;
    const double period = bar * (s.params.bar_width_m + s.params.gap_m) / s.params.bar_width_m;
    const double x = s.crossing_centre.x + (c.stripes % 2 == 0 ? period / 2.0 : 0.0);
    const cv::Mat g = grey_of(s.bgr);
    std::vector<int> column;
    const int top = std::max(0, s.crossing_box.y - 20);
    const int bottom = std::min(s.bgr.rows - 1, s.crossing_box.br().y + 20);
    for (int y = top; y <= bottom; ++y)
      column.push_back(g.at<std::uint8_t>(y, static_cast<int>(x)));
    const std::vector<int> down = bright_runs(column);
    ASSERT_FALSE(down.empty());
    EXPECT_NEAR(*std::max_element(down.begin(), down.end()), s.truth.band_height_px,
                1.5 + 0.05 * s.truth.band_height_px);
  }
}

TEST(RenderScene, WornFractionIsNearTheWantedOneAndShowsInThePaint) {
  SceneParams p = clean(1280, 720, 7);
  const Scene fresh = render_scene(p, 21);
  const cv::Mat fresh_grey = grey_of(fresh.bgr)(fresh.crossing_box);
  const double threshold = (cv::mean(fresh_grey)[0] + 255.0) / 2.0 - 40.0;
  const int fresh_paint = cv::countNonZero(fresh_grey > threshold);
  for (double want : {0.1, 0.25, 0.5}) {
    SCOPED_TRACE(want);
    p.worn_fraction = want;
    const Scene s = render_scene(p, 21);
    EXPECT_NEAR(s.truth.worn_fraction, want, 0.02);
    // Same scene otherwise: the paint that is left is the unworn share of the fresh paint.
    const int paint = cv::countNonZero(grey_of(s.bgr)(s.crossing_box) > threshold);
    EXPECT_NEAR(static_cast<double>(paint) / fresh_paint, 1.0 - want, 0.06);
  }
}

TEST(RenderScene, PaintTruthIsTheBarsStillPainted) {
  SceneParams p = clean(640, 480, 5);
  p.tilt_deg = 4.0;
  const Scene fresh = render_scene(p, 61);
  ASSERT_EQ(fresh.paint.size(), fresh.bgr.size());
  ASSERT_EQ(fresh.paint.type(), CV_8UC1);
  // Every paint pixel lies in the crossing's box, and the truth's middle row crosses each bar.
  const int inside = cv::countNonZero(fresh.paint(fresh.crossing_box));
  EXPECT_GT(inside, 0);
  EXPECT_EQ(cv::countNonZero(fresh.paint), inside);
  const int row = static_cast<int>(fresh.crossing_centre.y);
  std::vector<int> truth_row;
  for (int x = 0; x < fresh.paint.cols; ++x)
    truth_row.push_back(fresh.paint.at<std::uint8_t>(row, x));
  EXPECT_EQ(static_cast<int>(bright_runs(truth_row).size()), 5);
  // Worn paint is no longer paint: the truth shrinks by about the worn share.
  p.worn_fraction = 0.4;
  const Scene worn = render_scene(p, 61);
  EXPECT_NEAR(static_cast<double>(cv::countNonZero(worn.paint)) / inside, 0.6, 0.06);
  // The same street without its crossing has none.
  p.crossing = false;
  EXPECT_EQ(cv::countNonZero(render_scene(p, 61).paint), 0);
}

TEST(RenderScene, TiltTurnsTheCrossingCounterClockwise) {
  for (double tilt : {-5.0, 5.0}) {
    SCOPED_TRACE(tilt);
    SceneParams p = clean(1280, 720, 8);
    p.tilt_deg = tilt;
    const Scene s = render_scene(p, 31);
    const cv::Mat g = grey_of(s.bgr);
    const cv::Rect box = s.crossing_box;
    // Mean row of the brightest pixels in the left and right fifth of the crossing.
    const auto mean_row = [&](int x0, int x1) {
      double sum = 0.0;
      int n = 0;
      for (int y = box.y; y < box.br().y; ++y) {
        for (int x = x0; x < x1; ++x) {
          if (g.at<std::uint8_t>(y, x) > 170) {
            sum += y;
            ++n;
          }
        }
      }
      return sum / std::max(n, 1);
    };
    const double left = mean_row(box.x, box.x + box.width / 5);
    const double right = mean_row(box.br().x - box.width / 5, box.br().x);
    const double expected = std::tan(tilt * CV_PI / 180.0) * box.width * 0.8;
    EXPECT_NEAR(left - right, expected, std::fabs(expected) * 0.35);
  }
}

TEST(RenderScene, ShadowDarkensPartOfTheCrossingAndNothingElseChanges) {
  SceneParams p = clean(1280, 720, 9);
  const Scene lit = render_scene(p, 41);
  p.shadow = true;
  const Scene shaded = render_scene(p, 41);
  EXPECT_EQ(lit.truth.worn_fraction, shaded.truth.worn_fraction);
  cv::Mat gain;
  cv::subtract(grey_of(lit.bgr), grey_of(shaded.bgr), gain, cv::noArray(), CV_32S);
  double lowest = 0.0;
  cv::minMaxLoc(gain, &lowest);
  EXPECT_GE(lowest, -2.0) << "a shadow only darkens";
  const cv::Mat band = gain(lit.crossing_box);
  const double darker = cv::countNonZero(band > 15) / static_cast<double>(band.total());
  EXPECT_GT(darker, 0.1);
  EXPECT_LT(darker, 0.9);
}

TEST(RenderScene, RejectsParametersOutsideTheirRanges) {
  const auto bad = [](auto change) {
    SceneParams p;
    change(p);
    return p;
  };
  const SceneParams cases[] = {
      bad([](SceneParams& p) { p.width = 31; }),
      bad([](SceneParams& p) { p.height = 12001; }),
      bad([](SceneParams& p) { p.stripes = 0; }),
      bad([](SceneParams& p) { p.worn_fraction = -0.01; }),
      bad([](SceneParams& p) { p.worn_fraction = std::nan(""); }),
      bad([](SceneParams& p) { p.tilt_deg = 31; }),
      bad([](SceneParams& p) { p.span = 0.0; }),
      bad([](SceneParams& p) { p.near_edge_row = 1.0; }),
      bad([](SceneParams& p) { p.hfov_deg = 150; }),
      bad([](SceneParams& p) { p.cars = 9; }),
      bad([](SceneParams& p) { p.jpeg_quality = 0; }),
      bad([](SceneParams& p) { p.yaw_deg = 46; }),
      bad([](SceneParams& p) { p.cut_side = 2; }),
      bad([](SceneParams& p) { p.cut_periods = -0.5; }),
  };
  for (const SceneParams& p : cases) EXPECT_THROW(render_scene(p, 1), std::invalid_argument);
}

TEST(CutTemplate, IsAPieceOfTheSceneWithTheWantedBars) {
  for (int bars : {1, 3, 5}) {
    SCOPED_TRACE(bars);
    const Scene s = render_scene(clean(1280, 720, 8), 51);
    const cv::Mat t = cut_template(s, cv::Size(640, 480), bars);
    ASSERT_LE(t.cols, 640);
    ASSERT_LE(t.rows, 480);
    // Cut out of the scene without scaling: it is found there exactly, on the crossing.
    cv::Mat res;
    cv::matchTemplate(s.bgr, t, res, cv::TM_SQDIFF);
    cv::Point at;
    cv::minMaxLoc(res, nullptr, nullptr, &at);
    EXPECT_TRUE(same_image(t, s.bgr(cv::Rect(at, t.size()))));
    EXPECT_TRUE(s.crossing_box.contains(at + cv::Point(t.cols / 2, t.rows / 2)));
    std::vector<int> row;
    for (int x = 0; x < t.cols; ++x) row.push_back(grey_of(t).at<std::uint8_t>(t.rows / 2, x));
    EXPECT_EQ(static_cast<int>(bright_runs(row).size()), bars);
    // The band with road above and below it.
    EXPECT_GT(t.rows, s.truth.band_height_px * 1.5);
  }
}

TEST(CutTemplate, KeepsWithinTheSizeLimit) {
  const Scene s = render_scene(clean(1920, 1080, 12), 52);
  const cv::Mat t = cut_template(s, cv::Size(200, 50), 7);
  EXPECT_EQ(t.size(), cv::Size(200, 50));
  EXPECT_THROW(cut_template(s, cv::Size(0, 50)), std::invalid_argument);
  EXPECT_THROW(cut_template(s, cv::Size(640, 480), 0), std::invalid_argument);
}

// A template cut from one scene finds the crossing in another scene of the same framing.
TEST(CutTemplate, LocatesTheCrossingOfAnotherScene) {
  std::mt19937_64 rng(53);
  for (int i = 0; i < 6; ++i) {
    const SceneParams p = random_params(rng);
    SCOPED_TRACE(::testing::Message() << p.width << "x" << p.height << " stripes " << p.stripes);
    SceneParams clean_params = p;
    clean_params.worn_fraction = 0.05;
    clean_params.shadow = false;
    const Scene source = render_scene(clean_params, rng());
    const Scene photo = render_scene(p, rng());
    const cv::Mat t = cut_template(source, cv::Size(640, 480), std::min(3, p.stripes));
    cv::Mat res;
    cv::matchTemplate(photo.bgr, t, res, cv::TM_CCOEFF_NORMED);
    cv::Point at;
    cv::minMaxLoc(res, nullptr, nullptr, nullptr, &at);
    EXPECT_TRUE(photo.crossing_box.contains(at + cv::Point(t.cols / 2, t.rows / 2)));
  }
}

// Pixels of `region` whose red (or green) channel stands above both others by `margin`.
int coloured(const cv::Mat& bgr, cv::Rect region, int channel, int margin) {
  int n = 0;
  for (int y = region.y; y < region.br().y; ++y) {
    for (int x = region.x; x < region.br().x; ++x) {
      const cv::Vec3b p = bgr.at<cv::Vec3b>(y, x);
      bool above = true;
      for (int ch = 0; ch < 3; ++ch)
        above = above && (ch == channel || p[channel] > p[ch] + margin);
      n += above ? 1 : 0;
    }
  }
  return n;
}

double mean_grey(const Scene& s, cv::Rect region) {
  return cv::mean(grey_of(s.bgr)(region & cv::Rect(0, 0, s.bgr.cols, s.bgr.rows)))[0];
}

// Each hard kind changes the scene as its name says, and the truth only where it should; and
// frame_scene gives render_scene's framing and truth without rendering.
TEST(HardKinds, ChangeTheSceneAsTheirNamesSay) {
  SceneParams base = clean(640, 480, 6);
  base.worn_fraction = 0.2;
  const Scene plain = render_scene(base, 61);
  const cv::Rect box = plain.crossing_box;
  const double band = plain.truth.band_height_px;
  const cv::Rect before(box.x, box.br().y, box.width, static_cast<int>(band));
  const cv::Rect around(box.x, box.y - static_cast<int>(band), box.width,
                        box.height + 2 * static_cast<int>(band));
  for (const HardKind kind : all_hard_kinds()) {
    SCOPED_TRACE(hard_kind_name(kind));
    EXPECT_EQ(parse_hard_kind(hard_kind_name(kind)), kind);
    std::mt19937_64 rng(62);
    const SceneParams p = with_hard_kind(base, kind, rng);
    const Scene s = render_scene(p, 61);
    EXPECT_FALSE(same_image(s.bgr, plain.bgr));
    EXPECT_EQ(s.truth.stripes, 6);

    const SceneFrame frame = frame_scene(p, 61);
    EXPECT_EQ(frame.truth.stripes, s.truth.stripes);
    EXPECT_EQ(frame.truth.stripe_width_px, s.truth.stripe_width_px);
    EXPECT_EQ(frame.truth.band_height_px, s.truth.band_height_px);
    EXPECT_EQ(frame.truth.stripes_in_photo, s.truth.stripes_in_photo);
    EXPECT_EQ(frame.used.span, s.params.span);

    const bool dressing_only =
        kind == HardKind::kTeeth || kind == HardKind::kTiles || kind == HardKind::kLane;
    if (dressing_only) {
      // Markings and surfacing beside or under the bars leave the bars as they were.
      EXPECT_EQ(s.truth.stripe_width_px, plain.truth.stripe_width_px);
      EXPECT_EQ(s.truth.band_height_px, plain.truth.band_height_px);
      EXPECT_EQ(s.truth.worn_fraction, plain.truth.worn_fraction);
      EXPECT_EQ(s.crossing_box, plain.crossing_box);
    }
    switch (kind) {
      case HardKind::kPartial:
        EXPECT_GT(s.truth.band_height_px, 1.5 * band);
        EXPECT_GT(s.crossing_box.width, 0.8 * s.bgr.cols);
        break;
      case HardKind::kEdge:
        EXPECT_LT(s.truth.stripes_in_photo, s.truth.stripes);
        EXPECT_TRUE(s.crossing_box.x == 0 || s.crossing_box.br().x == s.bgr.cols);
        break;
      case HardKind::kTactile:
        EXPECT_EQ(s.truth.stripe_width_px, plain.truth.stripe_width_px);
        EXPECT_EQ(s.truth.stripes_in_photo, 6);
        break;
      case HardKind::kTeeth:
        // White triangles on the road before the crossing.
        EXPECT_GT(mean_grey(s, before), mean_grey(plain, before) + 5.0);
        break;
      case HardKind::kTiles:
        EXPECT_GT(mean_grey(s, around), mean_grey(plain, around) + 5.0);
        break;
      case HardKind::kWorn:
        EXPECT_GE(s.truth.worn_fraction, 0.5);
        break;
      case HardKind::kFar:
        EXPECT_LT(s.truth.stripe_width_px, 0.6 * plain.truth.stripe_width_px);
        break;
      case HardKind::kOblique: {
        // One end of the turned crossing lies farther off than the other, so its edges are no
        // rows: its box is much higher than its band, where the level crossing's is not.
        EXPECT_EQ(s.truth.stripes_in_photo, 6);
        EXPECT_GT(s.crossing_box.height, 1.3 * s.truth.band_height_px);
        EXPECT_LT(plain.crossing_box.height, 1.1 * band + 2.0);
        break;
      }
      case HardKind::kLane: {
        const int channel = p.cycle_lane == CycleLane::kRed ? 2 : 1;
        EXPECT_GT(coloured(s.bgr, box, channel, 40), box.area() / 50);
        EXPECT_LT(coloured(plain.bgr, box, channel, 40), box.area() / 500);
        break;
      }
      case HardKind::kPavement:  // drawn only when named; PavementView below
        break;
    }
  }
}

// The kinds drawn when none are named are the nine that came before the pavement view, in their
// order, so that a seed's hard photos are what they always were; the pavement view is named.
TEST(HardKinds, ThePavementViewIsDrawnOnlyWhenNamed) {
  std::vector<std::string> names;
  for (const HardKind kind : all_hard_kinds()) names.push_back(hard_kind_name(kind));
  EXPECT_EQ(names, (std::vector<std::string>{"partial", "edge", "tactile", "teeth", "tiles", "worn",
                                             "far", "oblique", "lane"}));
  EXPECT_EQ(parse_hard_kind("pavement"), HardKind::kPavement);
  EXPECT_STREQ(hard_kind_name(HardKind::kPavement), "pavement");

  // The pavement view's own settings leave every other scene as it was.
  const SceneParams base = clean(320, 240, 5);
  SceneParams moved = base;
  moved.kerb_distance_m = 3.0;
  moved.road_margin_m = 2.0;
  moved.horizon_row = 0.5;
  EXPECT_TRUE(same_image(render_scene(base, 5).bgr, render_scene(moved, 5).bgr));
  SceneParams bad = base;
  bad.horizon_row = 0.7;
  EXPECT_THROW(render_scene(bad, 5), std::invalid_argument);
}

// Seen from the pavement, the bars lie across the view: down the column through the crossing's
// middle, bright bars alternate with the road, one run per bar at least partly in the photo, and
// each bar looks thicker than the one beyond it. Turned and rolled views keep a truth whose
// counts agree.
TEST(PavementView, BarsLieAcrossTheViewAndThickenTowardsTheCamera) {
  struct Case {
    const char* what;
    int stripes;
    double yaw, tilt, offset, kerb, horizon, height;
    bool level;  // no yaw or roll: the bars' edges are rows, and the column profile is checked
    bool cut;    // the near bar surely reaches past the photo's bottom
  };
  const Case cases[] = {
      {"six bars, level", 6, 0.0, 0.0, 0.0, 0.6, 0.15, 1.5, true, false},
      {"ten bars, far ones thin", 10, 0.0, 0.0, 0.2, 1.0, 0.05, 1.6, true, false},
      {"three bars", 3, 0.0, 0.0, -0.3, 1.5, 0.1, 1.4, true, false},
      {"near bar cut by the bottom", 7, 0.0, 0.0, 0.0, 0.1, 0.45, 1.1, true, true},
      {"twelve bars, turned and rolled", 12, -10.0, 8.0, 0.6, 1.5, 0.2, 1.7, false, false},
      {"turned the other way", 8, 11.0, -9.0, -0.7, 0.3, 0.35, 1.2, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SceneParams p = clean(480, 360, c.stripes);
    p.pavement = true;
    p.yaw_deg = c.yaw;
    p.tilt_deg = c.tilt;
    p.offset = c.offset;
    p.kerb_distance_m = c.kerb;
    p.horizon_row = c.horizon;
    p.camera_height_m = c.height;
    p.stop_line = false;
    Scene s;
    ASSERT_NO_THROW(s = render_scene(p, 17));
    ASSERT_EQ(s.bgr.size(), cv::Size(480, 360));
    EXPECT_EQ(s.truth.stripes, c.stripes);
    EXPECT_LE(s.truth.stripes_in_photo, s.truth.stripes_partly_in_photo);
    EXPECT_LE(s.truth.stripes_partly_in_photo, s.truth.stripes);
    EXPECT_GE(s.truth.stripes_partly_in_photo, std::max(std::min(3, c.stripes), c.stripes - 2));
    EXPECT_EQ(s.params.cars, 0);
    if (c.cut) {
      EXPECT_LT(s.truth.stripes_in_photo, s.truth.stripes);
    }
    // Seen along the crossing, the bars' length runs across the photo, wider than their width.
    EXPECT_GT(s.truth.band_height_px, 2.0 * s.truth.stripe_width_px);
    const SceneFrame frame = frame_scene(p, 17);
    EXPECT_EQ(frame.truth.stripes_in_photo, s.truth.stripes_in_photo);
    EXPECT_EQ(frame.truth.stripes_partly_in_photo, s.truth.stripes_partly_in_photo);
    if (!c.level) continue;

    const cv::Mat g = grey_of(s.bgr);
    const int col = static_cast<int>(s.crossing_centre.x);
    ASSERT_GE(col, 0);
    ASSERT_LT(col, g.cols);
    std::vector<int> profile;
    for (int r = s.crossing_box.y; r < s.crossing_box.br().y; ++r) {
      profile.push_back(g.at<std::uint8_t>(r, col));
    }
    const std::vector<int> runs = bright_runs(profile);
    ASSERT_EQ(static_cast<int>(runs.size()), s.truth.stripes_partly_in_photo);
    // The bars wholly in the photo, far to near, each thicker than the one before; a bar cut by
    // the bottom is left out.
    const std::size_t whole = static_cast<std::size_t>(s.truth.stripes_in_photo);
    ASSERT_GE(whole, 3u);
    for (std::size_t i = 1; i < whole; ++i) EXPECT_GE(runs[i], runs[i - 1]) << "bar " << i;
    EXPECT_GT(runs[whole - 1], 2 * runs[0]);
  }
}

}  // namespace
}  // namespace cw::tools

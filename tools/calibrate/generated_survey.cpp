#include "tools/calibrate/generated_survey.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <random>
#include <stdexcept>
#include <string>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "common/numeric.h"
#include "common/parallel.h"
#include "tools/generate/scene.h"

namespace cw::calibrate::test_support {
namespace {

// Draws map the engine's integers by hand, so that a seed means the same survey with every
// standard library.
double unit(std::mt19937_64& rng) { return static_cast<double>(rng() >> 11) * 0x1.0p-53; }

double uniform(std::mt19937_64& rng, double lo, double hi) { return lo + (hi - lo) * unit(rng); }

int uniform_int(std::mt19937_64& rng, int lo, int hi) {
  const auto n = static_cast<std::uint64_t>(static_cast<std::int64_t>(hi) - lo + 1);
  return lo + static_cast<int>(rng() % n);
}

bool chance(std::mt19937_64& rng, double p) { return unit(rng) < p; }

int to_int(double v) { return cw::truncate_to_int(std::floor(v)); }

// Stripe counts 3 to 12 in shuffled rounds, so that even a dozen photos covers the range.
std::vector<int> stripe_counts(int count, std::mt19937_64& rng) {
  std::vector<int> out;
  while (static_cast<int>(out.size()) < count) {
    std::vector<int> round;
    for (int s = 3; s <= 12; ++s) round.push_back(s);
    for (std::size_t i = round.size(); i > 1; --i) {
      std::swap(round[i - 1], round[static_cast<std::size_t>(rng() % i)]);
    }
    out.insert(out.end(), round.begin(), round.end());
  }
  out.resize(static_cast<std::size_t>(count));
  return out;
}

// The scene of one photo of the survey. Every field is drawn here rather than taken from the
// generator's own mix, so that the surveys stay what they are when that mix changes.
tools::SceneParams photo_params(const SurveyStyle& st, std::mt19937_64& rng, cv::Size size,
                                int stripes, double worn) {
  tools::SceneParams p;
  p.width = size.width;
  p.height = size.height;
  p.stripes = stripes;
  p.worn_fraction = worn;
  p.tilt_deg = uniform(rng, -st.tilt_max, st.tilt_max);
  p.shadow = chance(rng, st.shadow_chance);
  p.bar_width_m = uniform(rng, 0.4, 0.5);
  p.gap_m = p.bar_width_m * uniform(rng, 1.0, 1.2);
  p.depth_m = uniform(rng, 2.5, 4.0);
  const double n = std::min(std::max(stripes - 3, 0), 12);
  p.span = uniform(rng, 0.35 + 0.03 * n, 0.6 + 0.033 * n);
  p.near_edge_row = uniform(rng, 0.7, 0.9);
  p.offset = uniform(rng, -0.6, 0.6);
  p.camera_height_m = uniform(rng, st.camera_height_lo, st.camera_height_hi);
  p.hfov_deg = uniform(rng, st.hfov_lo, st.hfov_hi);
  p.lane_lines = chance(rng, 0.85);
  p.stop_line = chance(rng, 0.35);
  p.tyre_marks = chance(rng, st.tyre_chance);
  p.kerbs = chance(rng, 0.85);
  p.cars = uniform_int(rng, 0, st.cars_max);
  p.sign = chance(rng, st.sign_chance);
  if (p.cars == 0 && !p.sign) p.sign = true;
  p.jpeg_quality = uniform_int(rng, st.jpeg_lo, st.jpeg_hi);
  return p;
}

// Litter on the road around the crossing, drawn into the scene before the light falls on it.
void add_litter(const SurveyStyle& st, std::mt19937_64& rng, tools::Scene& scene) {
  const cv::Rect box = scene.crossing_box;
  const double w = std::max(2.0, scene.truth.stripe_width_px);
  const int pale = uniform_int(rng, 0, st.pale_litter_max);
  const int coloured = uniform_int(rng, 0, st.coloured_litter_max);
  const int stains = uniform_int(rng, 0, st.stains_max);
  static const std::array<cv::Scalar, 5> kColours = {
      cv::Scalar(40, 40, 200), cv::Scalar(30, 140, 240), cv::Scalar(40, 170, 60),
      cv::Scalar(200, 90, 30), cv::Scalar(40, 210, 230)};
  auto place = [&](double size_lo, double size_hi, const cv::Scalar& colour) {
    const cv::Point centre(
        to_int(uniform(rng, box.x - 0.3 * box.width, box.x + 1.3 * box.width)),
        to_int(uniform(rng, box.y - 0.3 * box.height, box.y + 1.3 * box.height)));
    const cv::Size axes(std::max(1, to_int(w * uniform(rng, size_lo, size_hi))),
                        std::max(1, to_int(w * uniform(rng, size_lo, size_hi) * 0.6)));
    cv::ellipse(scene.bgr, centre, axes, uniform(rng, 0.0, 180.0), 0.0, 360.0, colour, cv::FILLED,
                cv::LINE_8);
  };
  for (int i = 0; i < stains; ++i) {
    const double level = uniform(rng, 25.0, 60.0);
    place(0.5, 1.8, cv::Scalar(level, level, level + 5.0));
  }
  for (int i = 0; i < pale; ++i) {
    const double level = uniform(rng, 205.0, 245.0);
    place(0.2, 0.7, cv::Scalar(level, level, level));
  }
  for (int i = 0; i < coloured; ++i) {
    place(0.2, 0.8, kColours[static_cast<std::size_t>(uniform_int(rng, 0, 4))]);
  }
}

// Integer noise from a hash of the position, so that the photos are the same on every machine.
double noise_at(std::uint64_t seed, int x, int y, int c) {
  std::uint64_t z = seed ^ (static_cast<std::uint64_t>(y) * 0x9e3779b97f4a7c15ULL) ^
                    (static_cast<std::uint64_t>(x) * 0xc2b2ae3d27d4eb4fULL) ^
                    static_cast<std::uint64_t>(c);
  double sum = 0.0;
  for (int k = 0; k < 3; ++k) {
    z += 0x9e3779b97f4a7c15ULL;
    std::uint64_t h = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    h = (h ^ (h >> 27)) * 0x94d049bb133111ebULL;
    h ^= h >> 31;
    sum += static_cast<double>(h >> 11) * 0x1.0p-53;
  }
  return (sum - 1.5) * 2.0;  // about unit standard deviation
}

// The survey's light on a rendered photo: tone curve, colour cast, haze, then noise. `exposure`
// varies it from photo to photo.
cv::Mat apply_light(const SurveyStyle& st, const cv::Mat& bgr, double exposure,
                    std::uint64_t noise_seed) {
  std::array<std::array<double, 256>, 3> table{};
  for (int c = 0; c < 3; ++c) {
    for (int i = 0; i < 256; ++i) {
      double v = std::pow(i / 255.0, st.tone) * st.gain[c] * exposure;
      v = st.haze * 0.55 + (1.0 - st.haze) * v;
      table[static_cast<std::size_t>(c)][static_cast<std::size_t>(i)] = v * 255.0;
    }
  }
  cv::Mat out(bgr.size(), CV_8UC3);
  for (int y = 0; y < bgr.rows; ++y) {
    const cv::Vec3b* in = bgr.ptr<cv::Vec3b>(y);
    cv::Vec3b* o = out.ptr<cv::Vec3b>(y);
    for (int x = 0; x < bgr.cols; ++x) {
      for (int c = 0; c < 3; ++c) {
        double v = table[static_cast<std::size_t>(c)][in[x][c]];
        if (st.noise > 0.0) v += st.noise * noise_at(noise_seed, x, y, c);
        v = std::floor(v + 0.5);
        o[x][c] = static_cast<std::uint8_t>(v < 0.0 ? 0.0 : (v > 255.0 ? 255.0 : v));
      }
    }
  }
  return out;
}

cv::Mat through_jpeg(const cv::Mat& bgr, int quality) {
  std::vector<std::uint8_t> bytes;
  if (!cv::imencode(".jpg", bgr, bytes, {cv::IMWRITE_JPEG_QUALITY, quality})) {
    throw std::runtime_error("cannot encode a generated photo");
  }
  return cv::imdecode(bytes, cv::IMREAD_COLOR);
}

std::string photo_name(std::uint64_t seed, const char* set, int i) {
  char name[48];
  std::snprintf(name, sizeof name, "S%llu_%s%03d", static_cast<unsigned long long>(seed), set,
                i + 1);
  return name;
}

Label label_of(const std::string& name, const tools::SceneTruth& t, int line) {
  Label l;
  l.name = name;
  l.stripes = t.stripes;
  l.wear = std::floor(t.worn_fraction * 1000.0 + 0.5) / 10.0;
  l.line = line;
  return l;
}

PhotoSet photo_set(const SurveyStyle& st, std::mt19937_64& rng, std::uint64_t seed, const char* set,
                   int count, cv::Size size, unsigned threads) {
  // Each photo draws from an engine of its own, seeded in order, so that the photos can be
  // rendered side by side and still come out the same.
  const std::vector<int> stripes = stripe_counts(count, rng);
  std::vector<std::uint64_t> seeds;
  for (int i = 0; i < count; ++i) seeds.push_back(rng());
  PhotoSet out;
  out.photos.resize(static_cast<std::size_t>(count));
  out.labels.resize(static_cast<std::size_t>(count));
  parallel_for(static_cast<std::size_t>(count), threads, [&](std::size_t i) {
    std::mt19937_64 own(seeds[i]);
    const double worn = uniform(own, 0.0, 0.5);
    const tools::SceneParams p = photo_params(st, own, size, stripes[i], worn);
    tools::Scene scene = tools::render_scene(p, own());
    add_litter(st, own, scene);
    const cv::Mat lit = apply_light(st, scene.bgr, uniform(own, 0.85, 1.15), own());
    const std::string name = photo_name(seed, set, static_cast<int>(i));
    out.photos[i] = NamedImage{name, through_jpeg(lit, p.jpeg_quality)};
    out.labels[i] = label_of(name, scene.truth, static_cast<int>(i) + 2);
  });
  return out;
}

}  // namespace

SurveyStyle survey_style(std::uint64_t seed) {
  std::mt19937_64 rng(seed * 0x9e3779b97f4a7c15ULL + 12345);
  SurveyStyle st;
  st.camera_height_lo = uniform(rng, 1.0, 1.8);
  st.camera_height_hi = st.camera_height_lo + 0.3;
  st.hfov_lo = uniform(rng, 40.0, 80.0);
  st.hfov_hi = st.hfov_lo + 15.0;
  st.tilt_max = uniform(rng, 1.0, 8.0);
  st.jpeg_lo = uniform_int(rng, 55, 90);
  st.jpeg_hi = st.jpeg_lo + 8;
  st.tone = uniform(rng, 0.7, 1.9);
  const double warmth = uniform(rng, -0.2, 0.2);  // positive: evening light, negative: shade
  const double level = uniform(rng, 0.75, 1.15);
  st.gain = cv::Vec3d(level * (1.0 - warmth), level, level * (1.0 + warmth * 0.7));
  st.haze = chance(rng, 0.4) ? uniform(rng, 0.05, 0.3) : 0.0;
  st.noise = uniform(rng, 0.0, 6.0);
  st.shadow_chance = uniform(rng, 0.1, 0.7);
  st.cars_max = uniform_int(rng, 0, 5);
  st.sign_chance = uniform(rng, 0.3, 0.9);
  st.tyre_chance = uniform(rng, 0.3, 0.95);
  st.pale_litter_max = uniform_int(rng, 0, 4);
  st.coloured_litter_max = uniform_int(rng, 0, 5);
  st.stains_max = uniform_int(rng, 0, 5);
  return st;
}

GeneratedSurvey generated_survey(std::uint64_t seed, int labelled, int unlabelled, cv::Size size,
                                 unsigned threads) {
  GeneratedSurvey out;
  out.style = survey_style(seed);
  std::mt19937_64 rng(seed);

  // Templates from clean, nearly level crossings of the survey, short, middling and long, so
  // that one of them is near the scale of every photo.
  for (int stripes : {4, 7, 10}) {
    tools::SceneParams p = photo_params(out.style, rng, size, stripes, uniform(rng, 0.0, 0.1));
    p.tilt_deg *= 0.3;
    p.shadow = false;
    const tools::Scene scene = tools::render_scene(p, rng());
    const cv::Mat lit = apply_light(out.style, scene.bgr, 1.0, rng());
    tools::Scene lit_scene = scene;
    lit_scene.bgr = lit;
    out.templates.push_back(NamedImage{"T" + std::to_string(stripes),
                                       through_jpeg(tools::cut_template(lit_scene, size), 95)});
  }
  out.labelled = photo_set(out.style, rng, seed, "L", labelled, size, threads);
  out.unlabelled = photo_set(out.style, rng, seed, "U", unlabelled, size, threads);
  return out;
}

std::vector<Label> random_labels(std::vector<Label> labels, std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  for (Label& l : labels) {
    l.stripes = uniform_int(rng, 3, 12);
    l.wear = std::floor(uniform(rng, 0.0, 500.0)) / 10.0;
  }
  return labels;
}

}  // namespace cw::calibrate::test_support

#include "tools/generate/scene.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <utility>

#include <opencv2/imgproc.hpp>

#include "common/numeric.h"

namespace cw::tools {
namespace {

using Colour = cv::Vec3d;  // blue, green, red on the 0..255 scale, unclamped while shading

constexpr double kPi = 3.14159265358979323846;

// ---------------------------------------------------------------------------------------------
// Random draws. The standard distributions may differ between standard libraries, so every
// draw maps the engine's 64-bit integers to numbers by hand.

double unit(std::mt19937_64& rng) { return static_cast<double>(rng() >> 11) * 0x1.0p-53; }

double uniform(std::mt19937_64& rng, double lo, double hi) { return lo + (hi - lo) * unit(rng); }

// A whole number from lo to hi, both included (the bias of the modulo is far below 1e-15).
int uniform_int(std::mt19937_64& rng, int lo, int hi) {
  const auto n = static_cast<std::uint64_t>(static_cast<std::int64_t>(hi) - lo + 1);
  return lo + static_cast<int>(rng() % n);
}

bool chance(std::mt19937_64& rng, double p) { return unit(rng) < p; }

// ---------------------------------------------------------------------------------------------
// Hash-based value noise: a pure function of position and seed, so pixels can be shaded in any
// order and on any number of threads with the same result.

std::uint64_t mix64(std::uint64_t z) {
  z += 0x9e3779b97f4a7c15ULL;
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

double hash01(std::uint64_t a, std::uint64_t b, std::uint64_t seed) {
  const std::uint64_t h = mix64(seed ^ mix64(a * 0x9e3779b97f4a7c15ULL + mix64(b)));
  return static_cast<double>(h >> 11) * 0x1.0p-53;
}

double lattice(std::int64_t x, std::int64_t y, std::uint64_t seed) {
  return hash01(static_cast<std::uint64_t>(x), static_cast<std::uint64_t>(y), seed);
}

std::int64_t floor_to_int(double v) { return cw::truncate_toward_zero(std::floor(v)); }

double clamp01(double v) { return v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v); }

double smoothstep(double e0, double e1, double x) {
  const double t = clamp01((x - e0) / (e1 - e0));
  return t * t * (3.0 - 2.0 * t);
}

double fade(double t) { return t * t * t * (t * (t * 6.0 - 15.0) + 10.0); }

// Smooth noise in [0, 1) with one random value per unit cell corner.
double value_noise(double x, double y, std::uint64_t seed) {
  const std::int64_t xi = floor_to_int(x);
  const std::int64_t yi = floor_to_int(y);
  const double fx = fade(x - static_cast<double>(xi));
  const double fy = fade(y - static_cast<double>(yi));
  const double a = lattice(xi, yi, seed);
  const double b = lattice(xi + 1, yi, seed);
  const double c = lattice(xi, yi + 1, seed);
  const double d = lattice(xi + 1, yi + 1, seed);
  const double top = a + (b - a) * fx;
  const double bottom = c + (d - c) * fx;
  return top + (bottom - top) * fy;
}

// Fractal noise in [0, 1). x and y are in units of the coarsest cell; footprint is the size of
// one pixel in the same units. Octaves finer than a pixel fade to their mean instead of
// aliasing into grain.
double fbm(double x, double y, std::uint64_t seed, int octaves, double footprint) {
  double sum = 0.0;
  double norm = 0.0;
  double amp = 1.0;
  double scale = 1.0;
  for (int o = 0; o < octaves; ++o) {
    const double cell = 1.0 / scale;
    const double keep = clamp01(cell / std::max(footprint, 1e-12) * 0.5 - 0.5);
    const double n = keep > 0.0 ? value_noise(x * scale, y * scale, seed + 977 * o) : 0.5;
    sum += amp * (keep * n + (1.0 - keep) * 0.5);
    norm += amp;
    amp *= 0.5;
    scale *= 2.0;
  }
  return sum / norm;
}

// Share of the pixel footprint [x - foot/2, x + foot/2] that lies inside [a, b].
double box_coverage(double x, double foot, double a, double b) {
  const double lo = std::max(x - 0.5 * foot, a);
  const double hi = std::min(x + 0.5 * foot, b);
  return hi > lo ? (hi - lo) / foot : 0.0;
}

// Integral of the indicator of the intervals [start + k * period, start + k * period + len].
double periodic_integral(double x, double period, double start, double len) {
  const double q = std::floor((x - start) / period);
  const double r = (x - start) - q * period;
  return q * len + std::min(std::max(r, 0.0), len);
}

// Share of the pixel footprint covered by a periodic pattern of intervals.
double periodic_coverage(double x, double foot, double period, double start, double len) {
  const double hi = periodic_integral(x + 0.5 * foot, period, start, len);
  const double lo = periodic_integral(x - 0.5 * foot, period, start, len);
  return clamp01((hi - lo) / foot);
}

Colour mix(const Colour& a, const Colour& b, double t) { return a * (1.0 - t) + b * t; }

Colour mul(const Colour& a, const Colour& b) {
  return Colour(a[0] * b[0], a[1] * b[1], a[2] * b[2]);
}

// ---------------------------------------------------------------------------------------------
// The scene model. The camera looks along +Z over a flat road; X runs to the right, with the
// crossing's centre at X = 0. Rendering happens on an upright canvas a little larger than the
// photo; the canvas is then turned by the tilt and cut to the photo.

struct Camera {
  double f = 0;   // focal length in pixels
  double h = 0;   // height above the road, metres
  double yh = 0;  // horizon row in the canvas
  double cx = 0;  // column of the vanishing point in the canvas
  double xc = 0;  // lateral position of the camera, metres right of the crossing centre

  cv::Point2d project(double x, double z) const { return {cx + f * (x - xc) / z, yh + f * h / z}; }
};

struct Crossing {
  int bars = 0;
  double bar = 0, gap = 0, period = 0;
  double x0 = 0, length = 0;  // left edge of the first bar and overall length, metres
  double z_near = 0, z_far = 0;

  // Share of a pixel footprint (fx by fz metres, centred on x, z) that is painted.
  double coverage(double x, double z, double fx, double fz) const {
    const double cz = box_coverage(z, fz, z_near, z_far);
    if (cz <= 0.0) return 0.0;
    const double end = length;
    const auto integral = [&](double v) {
      return periodic_integral(std::min(std::max(v - x0, 0.0), end), period, 0.0, bar);
    };
    const double cx = clamp01((integral(x + 0.5 * fx) - integral(x - 0.5 * fx)) / fx);
    return cx * cz;
  }
};

struct Facade {
  bool present = false;
  double x = 0;         // plane of the building fronts
  double segment = 10;  // length of one building along the street
  double phase = 0;
  double light = 1;  // how strongly the sun lights this side
  std::uint64_t seed = 0;
};

struct Car {
  double x = 0, z = 0;
  Colour body;
  bool front = false;  // seen from the front (oncoming) rather than from behind
  double tall = 1.0;   // height scale: saloons 1, vans and SUVs more
};

struct Pole {
  double x = 0, z = 0;
};

struct World {
  Camera cam;
  Crossing xing;
  int canvas_w = 0, canvas_h = 0;
  double ox = 0, oy = 0;  // canvas offset of the photo's top-left corner before the tilt

  // Road surface.
  double road_half = 0;
  Colour asphalt;
  double side_gradient = 0;  // brightness change across the road, per metre
  double haze_dist = 300;
  Colour paint;
  bool two_lanes = false;
  std::vector<double> tracks;  // wheel-track positions across the road

  // Markings other than the crossing.
  bool lane_lines = false;
  double edge_x = 0, line_w = 0.15;
  double dash_len = 5, dash_gap = 5, dash_phase = 0;
  double line_stop_near = 0, line_start_far = 0;
  bool stop_line = false;
  double stop_z = 0, stop_x0 = 0, stop_x1 = 0;

  // Surface dressing.
  bool tyre_marks = false;
  bool manhole = false;
  double manhole_x = 0, manhole_z = 0;
  bool repair = false;
  double repair_x0 = 0, repair_x1 = 0, repair_z0 = 0, repair_z1 = 0;

  // Shadow: the side of the line nx * X + nz * Z = c where the distance is positive.
  bool shadow = false;
  double sh_nx = 0, sh_nz = 0, sh_c = 0, sh_soft = 0.1, sh_dark = 0.5, sh_leafy = 0;
  Colour sh_tint;

  // Road sides.
  bool kerbs = false;
  double kerb_w = 0.18;
  Colour kerb_col, walk_col, verge_col;
  double tile = 0.3;
  Facade left, right;

  // Sky and the far background.
  Colour horizon, zenith;
  double cloudiness = 0;
  Colour far_col;

  // Objects drawn over the rendered surfaces.
  std::vector<Car> cars;
  std::vector<Pole> poles;
  bool sign = false;
  double sign_x = 0, sign_z = 0;

  std::uint64_t seed = 0;  // root of every noise field
  std::uint64_t noise(int k) const { return mix64(seed + 0x51ed270b27ULL * (k + 1)); }
};

// Painted-area state of the crossing for the pixels around it, fixed before the full render so
// that the worn share can be set and measured exactly.
struct PaintField {
  cv::Rect rect;   // canvas pixels that may hold paint
  cv::Mat cover;   // CV_64F: share of the pixel covered by a bar
  cv::Mat remain;  // CV_64F: share of that paint still present
};

// ---------------------------------------------------------------------------------------------
// Geometry.

struct Fit {
  SceneParams used;
  Camera cam;
  Crossing xing;
  double ox = 0, oy = 0;
  int canvas_w = 0, canvas_h = 0;
  cv::Matx23d to_photo;  // canvas pixel -> photo pixel
};

cv::Point2d apply(const cv::Matx23d& m, const cv::Point2d& p) {
  return {m(0, 0) * p.x + m(0, 1) * p.y + m(0, 2), m(1, 0) * p.x + m(1, 1) * p.y + m(1, 2)};
}

void check_params(const SceneParams& p) {
  const auto fail = [](const char* what) { throw std::invalid_argument(what); };
  if (p.width < 32 || p.width > 12000 || p.height < 32 || p.height > 12000) {
    fail("scene size must be 32 to 12000 pixels in each direction");
  }
  if (p.stripes < 1 || p.stripes > 40) fail("stripes must be 1 to 40");
  if (!(p.worn_fraction >= 0.0 && p.worn_fraction <= 0.9)) fail("worn_fraction must be 0 to 0.9");
  if (!(std::fabs(p.tilt_deg) <= 30.0)) fail("tilt_deg must be -30 to 30");
  if (!(p.bar_width_m >= 0.1 && p.bar_width_m <= 2.0)) fail("bar_width_m must be 0.1 to 2");
  if (!(p.gap_m >= 0.1 && p.gap_m <= 3.0)) fail("gap_m must be 0.1 to 3");
  if (!(p.depth_m >= 0.5 && p.depth_m <= 10.0)) fail("depth_m must be 0.5 to 10");
  if (!(p.span >= 0.05 && p.span <= 0.95)) fail("span must be 0.05 to 0.95");
  if (!(p.near_edge_row >= 0.3 && p.near_edge_row <= 0.97))
    fail("near_edge_row must be 0.3 to 0.97");
  if (!(p.offset >= -1.0 && p.offset <= 1.0)) fail("offset must be -1 to 1");
  if (!(p.camera_height_m >= 0.3 && p.camera_height_m <= 20.0))
    fail("camera_height_m must be 0.3 to 20");
  if (!(p.hfov_deg >= 20.0 && p.hfov_deg <= 120.0)) fail("hfov_deg must be 20 to 120");
  if (p.cars < 0 || p.cars > 8) fail("cars must be 0 to 8");
  if (p.jpeg_quality < 1 || p.jpeg_quality > 100) fail("jpeg_quality must be 1 to 100");
}

// Places camera and crossing so that the crossing's near edge covers `span` of the width at
// `near_edge_row`, the horizon stays in the picture, and the tilted crossing stays inside the
// photo (shrinking the span if it would not).
Fit fit_geometry(const SceneParams& params, double vp_shift) {
  Fit fit;
  fit.used = params;
  SceneParams& p = fit.used;
  const double W = p.width, H = p.height;
  const double tilt = p.tilt_deg * kPi / 180.0;
  const double ct = std::fabs(std::cos(tilt)), st = std::fabs(std::sin(tilt));
  fit.ox = std::ceil(std::max(0.0, (W * ct + H * st - W) / 2.0)) + 2.0;
  fit.oy = std::ceil(std::max(0.0, (W * st + H * ct - H) / 2.0)) + 2.0;
  fit.canvas_w = cw::truncate_to_int(W + 2.0 * fit.ox);
  fit.canvas_h = cw::truncate_to_int(H + 2.0 * fit.oy);

  const cv::Point2f canvas_centre(static_cast<float>(fit.ox + W / 2.0),
                                  static_cast<float>(fit.oy + H / 2.0));
  cv::Mat rot = cv::getRotationMatrix2D(canvas_centre, p.tilt_deg, 1.0);
  rot.at<double>(0, 2) -= fit.ox;
  rot.at<double>(1, 2) -= fit.oy;
  fit.to_photo = cv::Matx23d(rot.ptr<double>());

  Crossing& x = fit.xing;
  x.bars = p.stripes;
  x.bar = p.bar_width_m;
  x.gap = p.gap_m;
  x.period = x.bar + x.gap;
  x.length = x.bars * x.bar + (x.bars - 1) * x.gap;
  x.x0 = -x.length / 2.0;

  const double f = (W / 2.0) / std::tan(p.hfov_deg * kPi / 360.0);
  for (int attempt = 0; attempt < 60; ++attempt) {
    const double p_near = p.span * W / x.length;  // pixels per metre at the near edge
    const double v_near = p.near_edge_row * H;
    // Keep the horizon between 6 % and 55 % of the height by moving the camera up or down.
    double cam_h = p.camera_height_m;
    double yh = v_near - p_near * cam_h;
    if (yh < 0.06 * H) cam_h = (v_near - 0.06 * H) / p_near;
    if (yh > 0.55 * H && v_near > 0.55 * H) cam_h = (v_near - 0.55 * H) / p_near;
    p.camera_height_m = cam_h;
    yh = v_near - p_near * cam_h;

    Camera& c = fit.cam;
    c.f = f;
    c.h = cam_h;
    c.yh = yh + fit.oy;
    c.cx = W / 2.0 + vp_shift * W + fit.ox;
    x.z_near = f / p_near;
    x.z_far = x.z_near + p.depth_m;
    const double room = (1.0 - p.span) * W / 2.0 * 0.9;
    const double u_centre = W / 2.0 + p.offset * room + fit.ox;
    c.xc = -(u_centre - c.cx) / p_near;

    bool inside = true;
    for (double cz : {x.z_near, x.z_far}) {
      for (double cxm : {x.x0, x.x0 + x.length}) {
        const cv::Point2d q = apply(fit.to_photo, c.project(cxm, cz));
        if (q.x < 0.01 * W || q.x > 0.99 * W || q.y < 0.02 * H || q.y > 0.985 * H) {
          inside = false;
        }
      }
    }
    if (inside) return fit;
    p.span *= 0.95;
    if (p.near_edge_row > 0.8) p.near_edge_row = std::max(0.8, p.near_edge_row - 0.02);
    if (p.near_edge_row < 0.6) p.near_edge_row = std::min(0.6, p.near_edge_row + 0.02);
  }
  throw std::invalid_argument("the crossing does not fit the photo at this tilt; lower the tilt");
}

// ---------------------------------------------------------------------------------------------
// The dressing of the street: colours, markings, objects.

const std::array<Colour, 8>& strong_colours() {
  static const std::array<Colour, 8> c = {
      Colour(35, 30, 195),  Colour(170, 70, 20),  Colour(25, 195, 230), Colour(50, 150, 30),
      Colour(20, 115, 235), Colour(140, 30, 120), Colour(40, 40, 160),  Colour(190, 120, 20)};
  return c;
}

// Blue, green and red each drawn between lo and hi, in that order.
Colour draw_colour(std::mt19937_64& rng, const Colour& lo, const Colour& hi) {
  Colour c;
  for (int ch = 0; ch < 3; ++ch) c[ch] = uniform(rng, lo[ch], hi[ch]);
  return c;
}

World build_world(const Fit& fit, std::mt19937_64& rng) {
  const SceneParams& p = fit.used;
  // Each optional feature draws from an engine of its own, so that switching it on or off
  // leaves the rest of the scene exactly as it was.
  std::mt19937_64 stop_rng(rng()), shadow_rng(rng()), car_rng(rng()), pole_rng(rng()),
      sign_rng(rng());
  World w;
  w.cam = fit.cam;
  w.xing = fit.xing;
  w.canvas_w = fit.canvas_w;
  w.canvas_h = fit.canvas_h;
  w.ox = fit.ox;
  w.oy = fit.oy;
  w.seed = rng();

  const Crossing& x = w.xing;
  w.road_half = std::max(x.length / 2.0 + uniform(rng, 0.4, 1.3), std::fabs(w.cam.xc) + 1.0);
  const double grey = uniform(rng, 62, 100);
  const double warm = uniform(rng, -0.04, 0.04);
  w.asphalt = Colour(grey * (1.0 + warm), grey, grey * (1.0 - warm));
  w.side_gradient = uniform(rng, -0.025, 0.025);
  w.haze_dist = uniform(rng, 150, 600);
  const double white = uniform(rng, 0.9, 1.04);
  w.paint = Colour(214, 222, 228) * white;

  w.two_lanes = 2.0 * w.road_half >= 5.5;
  if (w.two_lanes) {
    w.tracks = {-w.road_half / 2 - 0.8, -w.road_half / 2 + 0.8, w.road_half / 2 - 0.8,
                w.road_half / 2 + 0.8};
  } else {
    w.tracks = {w.cam.xc - 0.8, w.cam.xc + 0.8};
  }

  w.lane_lines = p.lane_lines;
  w.edge_x = w.road_half - uniform(rng, 0.2, 0.35);
  w.line_w = uniform(rng, 0.12, 0.16);
  w.dash_phase = uniform(rng, 0, 10);
  w.line_stop_near = x.z_near - uniform(rng, 0.8, 2.0);
  w.line_start_far = x.z_far + uniform(rng, 0.8, 2.0);
  w.stop_line = p.stop_line && x.z_near - 3.0 > 1.5;
  if (w.stop_line) {
    w.stop_z = x.z_near - uniform(stop_rng, 2.0, 3.0);
    if (w.two_lanes) {
      const bool left_lane = w.cam.xc < 0;
      w.stop_x0 = left_lane ? -w.road_half + 0.3 : 0.1;
      w.stop_x1 = left_lane ? -0.1 : w.road_half - 0.3;
    } else {
      w.stop_x0 = -w.road_half + 0.3;
      w.stop_x1 = w.road_half - 0.3;
    }
  }

  w.tyre_marks = p.tyre_marks;
  w.manhole = chance(rng, 0.4);
  w.manhole_x = uniform(rng, -w.road_half + 0.8, w.road_half - 0.8);
  w.manhole_z = chance(rng, 0.5) ? x.z_near - uniform(rng, 1.0, 3.0) : x.z_far + uniform(rng, 1, 8);
  if (w.manhole_z < 2.0) w.manhole = false;
  w.repair = chance(rng, 0.5);
  w.repair_x0 = uniform(rng, -w.road_half, 0.0);
  w.repair_x1 = w.repair_x0 + uniform(rng, 0.8, 3.0);
  w.repair_z0 = x.z_far + uniform(rng, 2.0, 10.0);
  w.repair_z1 = w.repair_z0 + uniform(rng, 1.0, 6.0);

  w.shadow = p.shadow;
  if (w.shadow) {
    std::mt19937_64& r = shadow_rng;
    const double angle = uniform(r, 20, 70) * kPi / 180.0;
    const double sx = chance(r, 0.5) ? 1.0 : -1.0;
    const double sz = chance(r, 0.5) ? 1.0 : -1.0;
    w.sh_nx = sx * std::sin(angle);
    w.sh_nz = sz * std::cos(angle);
    const double edge_x = x.x0 + x.length * uniform(r, 0.25, 0.75);
    const double edge_z = (x.z_near + x.z_far) / 2.0;
    w.sh_c = w.sh_nx * edge_x + w.sh_nz * edge_z;
    w.sh_soft = uniform(r, 0.04, 0.2);
    w.sh_dark = uniform(r, 0.45, 0.65);
    const double leafy = uniform(r, 0.2, 0.6);
    w.sh_leafy = chance(r, 0.5) ? leafy : 0.0;
    w.sh_tint = Colour(1.08, 1.0, 0.92);
  }

  w.kerbs = p.kerbs;
  const double kg = uniform(rng, 140, 175);
  w.kerb_col = Colour(kg, kg, kg * 0.98);
  static const std::array<Colour, 5> walks = {Colour(150, 152, 155), Colour(140, 158, 170),
                                              Colour(108, 118, 140), Colour(125, 128, 126),
                                              Colour(160, 165, 168)};
  w.walk_col = walks[static_cast<std::size_t>(uniform_int(rng, 0, 4))];
  w.verge_col = draw_colour(rng, {55, 100, 85}, {75, 125, 105});
  w.tile = uniform(rng, 0.2, 0.4);
  const double kerb_out = w.road_half + w.kerb_w;
  w.left.present = w.kerbs;
  w.left.x = -(kerb_out + uniform(rng, 1.5, 4.0));
  w.left.segment = uniform(rng, 7, 16);
  w.left.phase = uniform(rng, 0, 16);
  w.left.seed = rng();
  w.right.present = w.kerbs;
  w.right.x = kerb_out + uniform(rng, 1.5, 4.0);
  w.right.segment = uniform(rng, 7, 16);
  w.right.phase = uniform(rng, 0, 16);
  w.right.seed = rng();
  const bool sun_left = chance(rng, 0.5);
  w.left.light = sun_left ? uniform(rng, 0.9, 1.05) : uniform(rng, 0.6, 0.8);
  w.right.light = sun_left ? uniform(rng, 0.6, 0.8) : uniform(rng, 0.9, 1.05);

  const bool overcast = chance(rng, 0.35);
  if (overcast) {
    const double s = uniform(rng, 185, 225);
    w.horizon = Colour(s, s, s * 0.98);
    w.zenith = Colour(s * 0.85, s * 0.84, s * 0.82);
    w.cloudiness = uniform(rng, 0.1, 0.3);
  } else {
    w.horizon = draw_colour(rng, {215, 205, 190}, {235, 220, 205});
    w.zenith = draw_colour(rng, {185, 135, 80}, {215, 160, 115});
    w.cloudiness = uniform(rng, 0.0, 0.7);
  }
  w.far_col = draw_colour(rng, {70, 85, 75}, {95, 105, 95});

  // Cars beyond the crossing, so that none of them hides a bar.
  for (int i = 0; i < p.cars; ++i) {
    std::mt19937_64& r = car_rng;
    Car car;
    const bool right_lane = chance(r, 0.5);
    const double lane = !w.two_lanes ? w.cam.xc : (right_lane ? w.road_half / 2 : -w.road_half / 2);
    car.x = lane + uniform(r, -0.25, 0.25);
    car.z = x.z_far + uniform(r, 4.0, 45.0);
    car.front = w.two_lanes && right_lane;
    const bool coloured = chance(r, 0.8);
    const int hue = uniform_int(r, 0, 7);
    const double grey = uniform(r, 0.15, 1.0);
    car.body =
        coloured ? strong_colours()[static_cast<std::size_t>(hue)] : Colour(220, 222, 224) * grey;
    const bool van = chance(r, 0.3);
    const double tall = uniform(r, 0.0, 1.0);
    car.tall = van ? 1.15 + 0.2 * tall : 0.95 + 0.1 * tall;
    w.cars.push_back(car);
  }
  std::sort(w.cars.begin(), w.cars.end(), [](const Car& a, const Car& b) { return a.z > b.z; });

  if (w.kerbs) {
    const double pole_x = kerb_out + 0.35;
    for (double side : {-1.0, 1.0}) {
      double z = uniform(pole_rng, 3.0, 25.0);
      while (z < 160.0) {
        w.poles.push_back({side * pole_x, z});
        z += uniform(pole_rng, 25.0, 35.0);
      }
    }
  }
  w.sign = p.sign;
  w.sign_x = (chance(sign_rng, 0.7) ? -1.0 : 1.0) * (w.road_half + w.kerb_w + 0.45);
  w.sign_z = std::max(2.0, x.z_near + uniform(sign_rng, -1.0, p.depth_m + 1.5));
  // Move the sign back along the pavement until the whole panel is in the picture.
  for (int i = 0; i < 40; ++i) {
    bool seen = true;
    for (double sx : {-0.35, 0.35}) {
      for (double sy : {0.0, 3.2}) {
        const cv::Point2d q = w.cam.project(w.sign_x + sx, w.sign_z);
        const double v = w.cam.yh + (q.y - w.cam.yh) * (w.cam.h - sy) / w.cam.h;
        const cv::Point2d ph = apply(fit.to_photo, {q.x, v});
        if (ph.x < 0 || ph.x >= p.width || ph.y < 0 || ph.y >= p.height) seen = false;
      }
    }
    if (seen) break;
    w.sign_z += 1.5;
  }
  return w;
}

// ---------------------------------------------------------------------------------------------
// Paint and wear of the crossing.

// Value above which `fraction` of the total weight lies (weights of equal values stay
// together). Returns +infinity when nothing is to be taken.
double upper_quantile(std::vector<std::pair<double, double>> v, double fraction) {
  if (fraction <= 0.0 || v.empty()) return std::numeric_limits<double>::infinity();
  std::sort(v.begin(), v.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  double total = 0.0;
  for (const auto& e : v) total += e.second;
  const double want = fraction * total;
  double acc = 0.0;
  for (const auto& e : v) {
    acc += e.second;
    if (acc >= want) return e.first;
  }
  return v.back().first;
}

// Lower-bias of the wear noise: wheels wear the paint in their tracks.
double track_bias(const World& w, double x) {
  double b = 0.0;
  for (double t : w.tracks) {
    const double d = (x - t) / 0.35;
    b += std::exp(-0.5 * d * d);
  }
  return b;
}

PaintField paint_field(const World& w, double worn_target) {
  const Camera& c = w.cam;
  const Crossing& x = w.xing;
  const cv::Point2d nl = c.project(x.x0, x.z_near), nr = c.project(x.x0 + x.length, x.z_near);
  const cv::Point2d fl = c.project(x.x0, x.z_far);
  const int x0 = std::max(0, cw::truncate_to_int(std::floor(std::min(nl.x, fl.x))) - 3);
  const int x1 = std::min(w.canvas_w, cw::truncate_to_int(std::ceil(std::max(nr.x, nl.x))) + 4);
  const int y0 = std::max(0, cw::truncate_to_int(std::floor(fl.y)) - 3);
  const int y1 = std::min(w.canvas_h, cw::truncate_to_int(std::ceil(nl.y)) + 4);

  PaintField pf;
  pf.rect = cv::Rect(x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0));
  pf.cover = cv::Mat::zeros(pf.rect.size(), CV_64F);
  pf.remain = cv::Mat::ones(pf.rect.size(), CV_64F);
  cv::Mat scratch(pf.rect.size(), CV_64F, cv::Scalar(0));
  cv::Mat dirt(pf.rect.size(), CV_64F, cv::Scalar(0));
  cv::Mat patch(pf.rect.size(), CV_64F, cv::Scalar(0));

  const std::uint64_t s_scratch = w.noise(20), s_scratch2 = w.noise(21), s_dirt = w.noise(22);
  const std::uint64_t s_patch = w.noise(23);
  std::vector<std::pair<double, double>> sv, dv;
  for (int r = 0; r < pf.rect.height; ++r) {
    const double v = pf.rect.y + r + 0.5;
    const double dyr = (v - c.yh) / c.f;
    if (dyr <= 0) continue;
    const double z = c.h / dyr;
    const double fz = z * z / (c.f * c.h);
    for (int k = 0; k < pf.rect.width; ++k) {
      const double u = pf.rect.x + k + 0.5;
      const double X = c.xc + (u - c.cx) / c.f * z;
      const double fx = z / c.f;
      const double cov = x.coverage(X, z, fx, fz);
      pf.cover.at<double>(r, k) = cov;
      if (cov <= 0.0 || worn_target <= 0.0) continue;
      const double tb = track_bias(w, X);
      // Scratches run along the driving direction, mostly in the wheel tracks.
      const double s1 = value_noise(X / 0.03, z / 0.9, s_scratch);
      const double zs = z * 0.98 + X * 0.2;  // a second family, slightly skewed
      const double s2 = value_noise(X / 0.025 - z * 0.1, zs / 0.7, s_scratch2);
      const double s = std::max(s1, s2) + 0.12 * tb;
      scratch.at<double>(r, k) = s;
      sv.emplace_back(s, cov);
      const double d =
          value_noise(X / 0.06, z / 0.06, s_dirt) + 0.3 * value_noise(X / 0.6, z / 0.6, s_dirt + 1);
      dirt.at<double>(r, k) = d;
      dv.emplace_back(d, cov);
      // Patches: large-scale wear, worst in the wheel tracks and at the ends of the bars.
      const double edge = std::exp(-(z - x.z_near) / 0.35) + 0.6 * std::exp(-(x.z_far - z) / 0.35);
      patch.at<double>(r, k) =
          fbm(X / 0.45, z / 0.6, s_patch, 4, fx / 0.45) - 0.22 * tb - 0.12 * edge;
    }
  }
  if (worn_target <= 0.0) return pf;

  // Scratches and dirt take about a fifth of the wear; erased patches take the rest.
  const double t_scratch = upper_quantile(sv, 0.12 * worn_target);
  const double t_dirt = upper_quantile(dv, 0.08 * worn_target);
  double total = 0.0, gone = 0.0;
  std::vector<std::pair<double, double>> pv;
  for (int r = 0; r < pf.rect.height; ++r) {
    for (int k = 0; k < pf.rect.width; ++k) {
      const double cov = pf.cover.at<double>(r, k);
      if (cov <= 0.0) continue;
      double keep = 1.0;
      keep *= 1.0 - smoothstep(t_scratch - 0.004, t_scratch + 0.004, scratch.at<double>(r, k));
      keep *= 1.0 - 0.95 * smoothstep(t_dirt - 0.01, t_dirt + 0.01, dirt.at<double>(r, k));
      pf.remain.at<double>(r, k) = keep;
      total += cov;
      gone += cov * (1.0 - keep);
      // Negated so that the lowest patch noise comes first.
      pv.emplace_back(-patch.at<double>(r, k), cov * keep);
    }
  }
  double still = 0.0;
  for (const auto& e : pv) still += e.second;
  const double want = worn_target * total - gone;
  if (want <= 0.0 || still <= 0.0) return pf;
  const double t_patch = -upper_quantile(pv, std::min(1.0, want / still));
  for (int r = 0; r < pf.rect.height; ++r) {
    for (int k = 0; k < pf.rect.width; ++k) {
      if (pf.cover.at<double>(r, k) <= 0.0) continue;
      const double keep = smoothstep(t_patch - 0.008, t_patch + 0.008, patch.at<double>(r, k));
      pf.remain.at<double>(r, k) *= keep;
    }
  }
  return pf;
}

double worn_share(const PaintField& pf) {
  double total = 0.0, kept = 0.0;
  for (int r = 0; r < pf.cover.rows; ++r) {
    for (int k = 0; k < pf.cover.cols; ++k) {
      const double cov = pf.cover.at<double>(r, k);
      total += cov;
      kept += cov * pf.remain.at<double>(r, k);
    }
  }
  if (total <= 0.0) return 0.0;
  return std::max(0.0, 1.0 - kept / total);
}

// ---------------------------------------------------------------------------------------------
// Shading of surfaces.

Colour shade_sky(const World& w, double u, double v) {
  const Camera& c = w.cam;
  const double e = (c.yh - v) / c.f;  // tangent of the elevation
  const double az = (u - c.cx) / c.f;
  const double t = std::pow(clamp01(e / 0.7), 0.6);
  Colour col = mix(w.horizon, w.zenith, t);
  if (w.cloudiness > 0) {
    const double n = fbm(az * 2.5 / (e + 0.15), e * 9.0, w.noise(40), 5, 1.0 / (c.f * 0.05));
    const double cloud = smoothstep(1.0 - w.cloudiness * 0.6, 1.05 - w.cloudiness * 0.4, n);
    col = mix(col, Colour(238, 238, 240) * (0.92 + 0.08 * n), cloud * 0.9);
  }
  // Far trees and roofs at the end of the street.
  const double top = 0.012 + 0.05 * fbm(az * 6.0, 0.5, w.noise(41), 4, 6.0 / c.f);
  if (e >= 0 && e < top) {
    const double n = fbm(az * 60.0, e * 60.0, w.noise(42), 3, 60.0 / c.f);
    col = mix(w.far_col * (0.85 + 0.3 * n), w.horizon, 0.45);
  }
  return col;
}

// Facade colour at depth z and height y on a building front, or false where there is no
// building (an alley or above the roof).
bool shade_facade(const Facade& fa, double z, double y, double dz, double dy, Colour* out) {
  const double pos = z + fa.phase;
  const std::int64_t k = floor_to_int(pos / fa.segment);
  const double local = pos - static_cast<double>(k) * fa.segment;
  const auto ku = static_cast<std::uint64_t>(k);
  const double height = 4.0 + 16.0 * hash01(ku, 2, fa.seed) * hash01(ku, 3, fa.seed);
  if (y > height || y < 0.0) return false;
  if (hash01(ku, 1, fa.seed) < 0.12) {
    // A gap between buildings: a narrow alley in its own shade, up to a lower height.
    if (y > 0.6 * height) return false;
    *out = Colour(58, 58, 62) * fa.light * (0.8 + 0.4 * fbm(local, y, fa.seed + 11, 2, dz));
    return true;
  }
  static const std::array<Colour, 7> palette = {
      Colour(200, 205, 210), Colour(150, 165, 180), Colour(120, 124, 128), Colour(95, 108, 130),
      Colour(172, 172, 165), Colour(140, 150, 158), Colour(185, 192, 200)};
  const auto pi = static_cast<std::size_t>(hash01(ku, 4, fa.seed) * 7.0) % palette.size();
  Colour col = palette[pi] * fa.light;
  const double stain = fbm(local / 3.0, y / 3.0, fa.seed + 5, 3, dz / 3.0);
  col *= 0.88 + 0.24 * stain;
  // Windows on every floor above the ground floor; a shop front below.
  const double floor_h = 2.8 + 0.6 * hash01(ku, 6, fa.seed);
  const double win_period = 2.4 + 1.4 * hash01(ku, 7, fa.seed);
  const double win_w = win_period * (0.4 + 0.25 * hash01(ku, 8, fa.seed));
  double glass = 0.0;
  if (y > floor_h && y < height - 0.6) {
    glass = periodic_coverage(local, dz, win_period, 0.5, win_w) *
            periodic_coverage(y, dy, floor_h, 0.9, floor_h * 0.45);
  } else if (y <= floor_h) {
    glass = box_coverage(y, dy, 0.3, 2.3) * periodic_coverage(local, dz, 4.5, 0.4, 3.4) *
            (hash01(ku, 9, fa.seed) < 0.6 ? 1.0 : 0.0);
  }
  // Each pane reflects the sky a little differently.
  const std::int64_t pane = floor_to_int((local - 0.5) / win_period);
  const double sheen = hash01(static_cast<std::uint64_t>(pane), ku * 31 + 7, fa.seed);
  const Colour glass_col =
      Colour(62, 56, 52) + Colour(70, 55, 40) * (0.2 + 0.8 * sheen) * (y / 20.0);
  col = mix(col, glass_col, glass);
  // Cornice along the roof line.
  col *= 1.0 - 0.35 * box_coverage(y, dy, height - 0.35, height);
  *out = col;
  return true;
}

// Ground colour at road position (x, z); fx, fz: size of the pixel on the road in metres.
Colour shade_ground(const World& w, double x, double z, double fx, double fz, double paint_cov,
                    double paint_remain) {
  const double foot = std::sqrt(fx * fz);
  const double ax = std::fabs(x);
  Colour col;
  bool road = true;
  if (ax >= w.road_half) {
    road = false;
    if (w.kerbs) {
      if (ax < w.road_half + w.kerb_w) {
        const double joint = periodic_coverage(z, fz, 0.6, 0.0, 0.012);
        col = w.kerb_col * (0.95 + 0.1 * fbm(x / 0.05, z / 0.05, w.noise(1), 2, foot / 0.05));
        col *= 1.0 - 0.45 * joint;
        col *= 1.0 - 0.4 * box_coverage(ax, fx, w.road_half, w.road_half + 0.04);  // kerb face
      } else {
        const double tx = x / w.tile, tz = z / w.tile;
        const std::int64_t ix = floor_to_int(tx), iz = floor_to_int(tz);
        const double tone =
            hash01(static_cast<std::uint64_t>(ix), static_cast<std::uint64_t>(iz), w.noise(2));
        col = w.walk_col * (0.9 + 0.16 * tone);
        col *= 0.93 + 0.14 * fbm(x / 0.04, z / 0.04, w.noise(3), 2, foot / 0.04);
        const double jx = periodic_coverage(x, fx, w.tile, 0.0, 0.01);
        const double jz = periodic_coverage(z, fz, w.tile, 0.0, 0.01);
        col *= 1.0 - 0.35 * std::max(jx, jz);
      }
    } else if (ax < w.road_half + 0.6) {
      col = Colour(105, 115, 120) *
            (0.85 + 0.3 * fbm(x / 0.05, z / 0.05, w.noise(4), 3, foot / 0.05));
    } else {
      const double n = fbm(x / 0.3, z / 0.3, w.noise(5), 5, foot / 0.3);
      col = w.verge_col * (0.7 + 0.6 * n);
    }
  }
  if (road) {
    const double grain = fbm(x / 0.02, z / 0.02, w.noise(6), 2, foot / 0.02);
    const double mid = fbm(x / 0.2, z / 0.2, w.noise(7), 2, foot / 0.2);
    const double big = fbm(x / 2.5, z / 2.5, w.noise(8), 3, foot / 2.5);
    col = w.asphalt * (1.0 + 0.28 * (grain - 0.5) + 0.12 * (mid - 0.5) + 0.25 * (big - 0.5) +
                       w.side_gradient * x);
    // Cracks in some areas of the surface.
    if (fbm(x / 5.0, z / 5.0, w.noise(9), 2, foot / 5.0) > 0.6) {
      const double r = std::fabs(value_noise(x / 1.1, z / 1.1, w.noise(10)) - 0.5);
      const double width = 0.004 + foot / 1.1 * 0.8;
      col *= 1.0 - 0.25 * (1.0 - smoothstep(0.0, width, r)) * (0.004 / width);
    }
    if (w.repair && x > w.repair_x0 && x < w.repair_x1 && z > w.repair_z0 && z < w.repair_z1) {
      col *= 0.82;
    }
    if (w.manhole) {
      const double dxm = x - w.manhole_x, dzm = z - w.manhole_z;
      const double rr = std::sqrt(dxm * dxm + dzm * dzm);
      const double in = 1.0 - smoothstep(0.3 - foot, 0.3 + foot, rr);
      if (in > 0.0) {
        const double pattern = periodic_coverage(dxm + dzm, foot, 0.06, 0.0, 0.025);
        const Colour metal = Colour(70, 72, 75) * (0.8 + 0.35 * pattern);
        col = mix(col, metal, in);
      }
    }
    // Lane markings, slightly worn.
    double line = 0.0;
    if (w.lane_lines && (z < w.line_stop_near || z > w.line_start_far)) {
      line = std::max(line, box_coverage(x, fx, w.edge_x - w.line_w, w.edge_x));
      line = std::max(line, box_coverage(x, fx, -w.edge_x, -w.edge_x + w.line_w));
      if (w.two_lanes) {
        const double dash =
            periodic_coverage(z, fz, w.dash_len + w.dash_gap, w.dash_phase, w.dash_len);
        line = std::max(line, box_coverage(x, fx, -w.line_w / 2, w.line_w / 2) * dash);
      }
    }
    if (w.stop_line) {
      line = std::max(line, box_coverage(x, fx, w.stop_x0, w.stop_x1) *
                                box_coverage(z, fz, w.stop_z - 0.45, w.stop_z));
    }
    if (line > 0.0) {
      const double wear = fbm(x / 0.3, z / 0.3, w.noise(11), 3, foot / 0.3);
      line *= 0.55 + 0.45 * smoothstep(0.3, 0.45, wear);
    }
    const double paint_amount = paint_cov * (paint_remain + 0.12 * (1.0 - paint_remain));
    const double amount = std::max(paint_amount, line * 0.95);
    if (amount > 0.0) {
      // Grime dulls the paint a little without removing it.
      const double grime = fbm(x / 0.15, z / 0.15, w.noise(12), 3, foot / 0.15);
      const Colour p = w.paint * (0.92 + 0.1 * grime);
      col = mix(col, p, amount);
    }
    if (w.tyre_marks) {
      double dark = 0.0;
      for (std::size_t i = 0; i < w.tracks.size(); ++i) {
        const double centre = w.tracks[i] + 0.07 * std::sin(z / 9.0 + static_cast<double>(i));
        const double sigma = std::sqrt(0.11 * 0.11 + fx * fx / 12.0);
        const double d = (x - centre) / sigma;
        const double streak = fbm(z / 4.0, static_cast<double>(i) * 7.0, w.noise(13), 3, fz / 4.0);
        dark += 0.22 * (0.11 / sigma) * std::exp(-0.5 * d * d) * smoothstep(0.35, 0.65, streak);
      }
      col *= 1.0 - std::min(0.5, dark) * (amount > 0.0 ? 0.6 : 1.0);
    }
  }
  if (w.shadow) {
    double sd = w.sh_nx * x + w.sh_nz * z - w.sh_c;
    if (w.sh_leafy > 0)
      sd += w.sh_leafy * (fbm(x / 0.7, z / 0.7, w.noise(14), 4, foot / 0.7) - 0.5);
    const double s = smoothstep(-w.sh_soft - foot, w.sh_soft + foot, sd);
    if (s > 0.0) col = mix(col, mul(col, w.sh_tint) * w.sh_dark, s);
  }
  return col;
}

// ---------------------------------------------------------------------------------------------
// Drawing of objects in front of the surfaces.

struct Sprite {
  cv::Mat& canvas;
  double u0, v0, s;  // canvas position of the object's ground point; pixels per metre

  cv::Point px(double x, double y) const {
    // Sixteenths of a pixel for the sub-pixel drawing functions.
    return {cw::truncate_to_int(std::floor((u0 + x * s) * 16.0 + 0.5)),
            cw::truncate_to_int(std::floor((v0 - y * s) * 16.0 + 0.5))};
  }
  void poly(std::initializer_list<std::pair<double, double>> pts, const Colour& c) const {
    std::vector<cv::Point> p;
    for (const auto& q : pts) p.push_back(px(q.first, q.second));
    cv::fillConvexPoly(canvas, p, cv::Scalar(c[0], c[1], c[2]), cv::LINE_AA, 4);
  }
  void rect(double x0, double y0, double x1, double y1, const Colour& c) const {
    poly({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}, c);
  }
  void disc(double x, double y, double r, const Colour& c) const {
    const cv::Point centre = px(x, y);
    const int radius = std::max(1, cw::truncate_to_int(r * s * 16.0));
    cv::circle(canvas, centre, radius, cv::Scalar(c[0], c[1], c[2]), cv::FILLED, cv::LINE_AA, 4);
  }
};

// Darkens a convex region, for the shadow under a car.
void darken(cv::Mat& canvas, const std::vector<cv::Point>& pts16, double factor) {
  cv::Rect box = cv::boundingRect(pts16);
  box = cv::Rect(box.x / 16 - 2, box.y / 16 - 2, box.width / 16 + 5, box.height / 16 + 5) &
        cv::Rect(0, 0, canvas.cols, canvas.rows);
  if (box.empty()) return;
  cv::Mat mask = cv::Mat::zeros(box.size(), CV_8U);
  std::vector<cv::Point> local;
  for (const auto& p : pts16) local.emplace_back(p.x - box.x * 16, p.y - box.y * 16);
  cv::fillConvexPoly(mask, local, cv::Scalar(255), cv::LINE_AA, 4);
  cv::Mat roi = canvas(box);
  for (int r = 0; r < roi.rows; ++r) {
    for (int k = 0; k < roi.cols; ++k) {
      const double m = mask.at<std::uint8_t>(r, k) / 255.0;
      if (m <= 0) continue;
      cv::Vec3b& px = roi.at<cv::Vec3b>(r, k);
      for (int ch = 0; ch < 3; ++ch) {
        px[ch] = cv::saturate_cast<std::uint8_t>(px[ch] * (1.0 - m * (1.0 - factor)));
      }
    }
  }
}

double haze_of(const World& w, double dist) { return 1.0 - std::exp(-dist / w.haze_dist); }

void draw_car(cv::Mat& canvas, const World& w, const Car& car) {
  const Camera& c = w.cam;
  const cv::Point2d g = c.project(car.x, car.z);
  const double s = c.f / car.z;
  if (s * 1.8 < 2.0) return;  // too far to see
  const Sprite sp{canvas, g.x, g.y, s};
  const double hz = haze_of(w, car.z) * 0.8;
  const auto fog = [&](const Colour& col) { return mix(col, w.horizon, hz); };
  std::vector<cv::Point> under;
  for (int i = 0; i < 12; ++i) {
    const double a = 2.0 * kPi * i / 12.0;
    under.push_back(sp.px(1.05 * std::cos(a), 0.05 * std::sin(a)));
  }
  darken(canvas, under, 0.45);
  const double t = car.tall;
  const Colour tyre(28, 28, 30);
  sp.rect(-0.86, 0.0, -0.58, 0.58, fog(tyre));
  sp.rect(0.58, 0.0, 0.86, 0.58, fog(tyre));
  sp.poly({{-0.9, 0.22},
           {0.9, 0.22},
           {0.9, 0.95 * t},
           {0.84, 1.0 * t},
           {-0.84, 1.0 * t},
           {-0.9, 0.95 * t}},
          fog(car.body));
  sp.rect(-0.9, 0.2, 0.9, 0.4, fog(Colour(45, 45, 48)));
  sp.poly({{-0.76, 1.0 * t}, {0.76, 1.0 * t}, {0.62, 1.45 * t}, {-0.62, 1.45 * t}},
          fog(car.body * 0.92));
  sp.poly({{-0.67, 1.04 * t}, {0.67, 1.04 * t}, {0.55, 1.4 * t}, {-0.55, 1.4 * t}},
          fog(Colour(62, 55, 50)));
  const Colour lamp = car.front ? Colour(225, 235, 240) : Colour(30, 30, 215);
  sp.rect(-0.86, 0.7 * t, -0.6, 0.88 * t, fog(lamp));
  sp.rect(0.6, 0.7 * t, 0.86, 0.88 * t, fog(lamp));
  sp.rect(-0.17, 0.45, 0.17, 0.62, fog(Colour(225, 232, 230)));
  sp.rect(-0.12, 0.5, 0.12, 0.54, fog(Colour(50, 110, 40)));
}

void draw_pole(cv::Mat& canvas, const World& w, const Pole& pole) {
  if (pole.z < 1.5) return;
  const Camera& c = w.cam;
  const cv::Point2d g = c.project(pole.x, pole.z);
  const double s = c.f / pole.z;
  const Sprite sp{canvas, g.x, g.y, s};
  const Colour col = mix(Colour(150, 152, 150) * (pole.x < 0 ? w.left.light : w.right.light),
                         w.horizon, haze_of(w, pole.z));
  sp.poly({{-0.17, 0.0}, {0.17, 0.0}, {0.12, 9.0}, {-0.12, 9.0}}, col);
  sp.rect(-0.7, 8.2, 0.7, 8.35, col * 0.8);
}

void draw_wires(cv::Mat& canvas, const World& w) {
  const Camera& c = w.cam;
  for (double side : {-1.0, 1.0}) {
    std::vector<cv::Point2d> tops;
    for (const Pole& p : w.poles) {
      if (p.x * side > 0 && p.z > 1.5) tops.push_back({p.x, p.z});
    }
    for (std::size_t i = 1; i < tops.size(); ++i) {
      for (double dy : {0.0, -0.5}) {
        std::vector<cv::Point> pts;
        for (int k = 0; k <= 16; ++k) {
          const double a = k / 16.0;
          const double z = tops[i - 1].y + (tops[i].y - tops[i - 1].y) * a;
          const double sag = 0.6 * 4.0 * a * (1.0 - a);
          const double y = 8.3 + dy - sag;
          const double u = c.cx + c.f * (tops[i - 1].x - c.xc) / z;
          const double v = c.yh + c.f * (c.h - y) / z;
          pts.emplace_back(cw::truncate_to_int(std::floor(u * 16.0 + 0.5)),
                           cw::truncate_to_int(std::floor(v * 16.0 + 0.5)));
        }
        cv::polylines(canvas, pts, false, cv::Scalar(55, 55, 55), 1, cv::LINE_AA, 4);
      }
    }
  }
}

void draw_sign(cv::Mat& canvas, const World& w) {
  const Camera& c = w.cam;
  const cv::Point2d g = c.project(w.sign_x, w.sign_z);
  const double s = c.f / w.sign_z;
  const Sprite sp{canvas, g.x, g.y, s};
  sp.rect(-0.04, 0.0, 0.04, 3.2, Colour(165, 165, 160));
  const Colour blue(175, 85, 5), white(238, 240, 240);
  sp.rect(-0.33, 2.45, 0.33, 3.11, white);
  sp.rect(-0.3, 2.48, 0.3, 3.08, blue);
  sp.poly({{-0.26, 2.53}, {0.26, 2.53}, {0.0, 3.0}}, white);
  const Colour ink(30, 30, 30);
  sp.disc(0.0, 2.86, 0.035, ink);
  sp.poly({{-0.03, 2.82}, {0.03, 2.82}, {0.05, 2.68}, {-0.01, 2.68}}, ink);
  sp.poly({{-0.01, 2.69}, {0.03, 2.69}, {-0.06, 2.57}, {-0.1, 2.58}}, ink);
  sp.poly({{0.0, 2.69}, {0.04, 2.69}, {0.1, 2.57}, {0.06, 2.56}}, ink);
}

// ---------------------------------------------------------------------------------------------
// The full render of the upright canvas.

void render_canvas(const World& w, const PaintField& pf, cv::Mat& canvas) {
  const Camera& c = w.cam;
  canvas.create(w.canvas_h, w.canvas_w, CV_8UC3);
  cv::parallel_for_(cv::Range(0, w.canvas_h), [&](const cv::Range& rows) {
    for (int r = rows.start; r < rows.end; ++r) {
      const double v = r + 0.5;
      const double dyr = (v - c.yh) / c.f;
      cv::Vec3b* out = canvas.ptr<cv::Vec3b>(r);
      for (int k = 0; k < w.canvas_w; ++k) {
        const double u = k + 0.5;
        const double dxr = (u - c.cx) / c.f;
        const double t_ground = dyr > 1e-7 ? std::min(c.h / dyr, 20000.0) : -1.0;
        Colour col;
        double dist = 0.0;
        bool done = false;
        for (const Facade* fa : {&w.left, &w.right}) {
          if (done || !fa->present) continue;
          const double rel = fa->x - c.xc;
          if (std::fabs(dxr) < 1e-9 || rel / dxr <= 0.3) continue;
          const double t = rel / dxr;
          if (t_ground > 0 && t >= t_ground) continue;
          const double y = c.h - dyr * t;
          const double dz = t * t / (c.f * std::fabs(rel));
          Colour fc;
          if (shade_facade(*fa, t, y, dz, t / c.f, &fc)) {
            col = fc;
            dist = t;
            done = true;
          }
        }
        if (!done && t_ground > 0) {
          const double z = t_ground;
          const double x = c.xc + dxr * z;
          double cov = 0.0, remain = 1.0;
          if (pf.rect.contains(cv::Point(k, r))) {
            cov = pf.cover.at<double>(r - pf.rect.y, k - pf.rect.x);
            remain = pf.remain.at<double>(r - pf.rect.y, k - pf.rect.x);
          }
          col = shade_ground(w, x, z, z / c.f, z * z / (c.f * c.h), cov, remain);
          dist = z;
          done = true;
          // Blend into the sky over the last pixel rows before the horizon.
          const double near_horizon = clamp01((v - c.yh) / 1.5);
          col = mix(shade_sky(w, u, c.yh - 0.5), col, near_horizon);
        }
        if (!done) {
          col = shade_sky(w, u, v);
        } else {
          col = mix(col, w.horizon, haze_of(w, dist));
        }
        out[k] = cv::Vec3b(cv::saturate_cast<std::uint8_t>(col[0]),
                           cv::saturate_cast<std::uint8_t>(col[1]),
                           cv::saturate_cast<std::uint8_t>(col[2]));
      }
    }
  });
  for (const Pole& p : w.poles) draw_pole(canvas, w, p);
  draw_wires(canvas, w);
  for (const Car& car : w.cars) draw_car(canvas, w, car);
  if (w.sign) draw_sign(canvas, w);
}

// Turns the canvas into the photo: roll, lens softness, exposure gradient, vignetting, sensor
// noise.
cv::Mat camera_pass(const cv::Mat& canvas, const Fit& fit, std::mt19937_64& rng) {
  const int W = fit.used.width, H = fit.used.height;
  cv::Mat photo;
  cv::warpAffine(canvas, photo, cv::Mat(fit.to_photo), cv::Size(W, H), cv::INTER_LINEAR,
                 cv::BORDER_REFLECT);
  const double sigma = uniform(rng, 0.45, 0.85) * std::sqrt(std::max(1.0, W / 1280.0));
  cv::GaussianBlur(photo, photo, cv::Size(0, 0), sigma);
  const double exposure = uniform(rng, 0.85, 1.12);
  const double gx = uniform(rng, -0.22, 0.22), gy = uniform(rng, -0.15, 0.15);
  const double vignette = uniform(rng, 0.1, 0.35);
  const double luma_noise = uniform(rng, 1.5, 4.0), chroma_noise = uniform(rng, 0.5, 1.5);
  const double blue_gain = uniform(rng, 0.96, 1.04);
  const double red_gain = uniform(rng, 0.96, 1.04);
  const Colour balance(blue_gain, 1.0, red_gain);
  const std::uint64_t seed = rng();
  cv::parallel_for_(cv::Range(0, H), [&](const cv::Range& rows) {
    for (int r = rows.start; r < rows.end; ++r) {
      cv::Vec3b* px = photo.ptr<cv::Vec3b>(r);
      const double ny = (r + 0.5) / H - 0.5;
      for (int k = 0; k < W; ++k) {
        const double nx = (k + 0.5) / W - 0.5;
        const double gain =
            exposure * (1.0 + gx * nx + gy * ny) * (1.0 - vignette * (nx * nx + ny * ny) * 1.6);
        const auto ur = static_cast<std::uint64_t>(r), uk = static_cast<std::uint64_t>(k);
        const auto gauss = [&](std::uint64_t salt) {
          double sum = 0.0;
          for (std::uint64_t i = 0; i < 4; ++i) sum += hash01(ur * 8 + i, uk, seed + salt);
          return (sum - 2.0) * 1.7320508075688772;
        };
        const double luma = gauss(1) * luma_noise;
        for (int ch = 0; ch < 3; ++ch) {
          const double value = px[k][ch] * gain * balance[ch] + luma + gauss(2 + ch) * chroma_noise;
          px[k][ch] = cv::saturate_cast<std::uint8_t>(value);
        }
      }
    }
  });
  return photo;
}

}  // namespace

const std::vector<cv::Size>& typical_photo_sizes() {
  static const std::vector<cv::Size> sizes = {{640, 480},  {800, 600},   {1024, 768}, {1280, 720},
                                              {1280, 960}, {1440, 1080}, {1920, 1080}};
  return sizes;
}

SceneParams random_params(std::mt19937_64& rng, int width, int height) {
  const int stripes = uniform_int(rng, 3, 12);
  const double worn = uniform(rng, 0.0, 0.5);
  return random_params(rng, width, height, stripes, worn);
}

SceneParams random_params(std::mt19937_64& rng, int width, int height, int stripes,
                          double worn_fraction) {
  SceneParams p;
  p.width = width;
  p.height = height;
  p.stripes = stripes;
  p.worn_fraction = worn_fraction;
  p.tilt_deg = uniform(rng, -6.0, 6.0);
  p.shadow = chance(rng, 0.4);
  p.bar_width_m = uniform(rng, 0.4, 0.5);
  p.gap_m = p.bar_width_m * uniform(rng, 1.0, 1.2);
  p.depth_m = uniform(rng, 2.5, 4.0);
  // Few bars make a narrow road, seen from closer; many bars fill more of the width.
  const double n = std::min(std::max(p.stripes - 3, 0), 12);
  p.span = uniform(rng, 0.35 + 0.03 * n, 0.6 + 0.033 * n);
  p.near_edge_row = uniform(rng, 0.7, 0.9);
  p.offset = uniform(rng, -0.6, 0.6);
  p.camera_height_m = uniform(rng, 1.2, 1.6);
  p.hfov_deg = uniform(rng, 50.0, 75.0);
  p.lane_lines = chance(rng, 0.85);
  p.stop_line = chance(rng, 0.35);
  p.tyre_marks = chance(rng, 0.7);
  p.kerbs = chance(rng, 0.85);
  p.cars = uniform_int(rng, 0, 3);
  p.sign = chance(rng, 0.6);
  if (p.cars == 0 && !p.sign) p.sign = true;  // something strongly coloured in every photo
  p.jpeg_quality = uniform_int(rng, 75, 95);
  return p;
}

SceneParams random_params(std::mt19937_64& rng) {
  const auto& sizes = typical_photo_sizes();
  const cv::Size s =
      sizes[static_cast<std::size_t>(uniform_int(rng, 0, static_cast<int>(sizes.size()) - 1))];
  return random_params(rng, s.width, s.height);
}

Scene render_scene(const SceneParams& params, std::uint64_t seed) {
  check_params(params);
  std::mt19937_64 rng(seed);
  const double vp_shift = uniform(rng, -0.03, 0.03);
  const Fit fit = fit_geometry(params, vp_shift);
  const World world = build_world(fit, rng);
  const PaintField pf = paint_field(world, fit.used.worn_fraction);

  cv::Mat canvas;
  render_canvas(world, pf, canvas);

  Scene scene;
  scene.params = fit.used;
  scene.bgr = camera_pass(canvas, fit, rng);

  const Camera& c = world.cam;
  const Crossing& x = world.xing;
  const double v_near = c.yh + c.f * c.h / x.z_near;
  const double v_far = c.yh + c.f * c.h / x.z_far;
  const double v_mid = (v_near + v_far) / 2.0;
  scene.truth.stripes = x.bars;
  scene.truth.stripe_width_px = x.bar * (v_mid - c.yh) / c.h;
  scene.truth.band_height_px = v_near - v_far;
  scene.truth.worn_fraction = worn_share(pf);
  const double z_mid = c.f * c.h / (v_mid - c.yh);
  scene.crossing_centre = apply(fit.to_photo, c.project(0.0, z_mid));

  double x0 = std::numeric_limits<double>::infinity(), y0 = x0;
  double x1 = -x0, y1 = -x0;
  for (double z : {x.z_near, x.z_far}) {
    for (double xm : {x.x0, x.x0 + x.length}) {
      const cv::Point2d q = apply(fit.to_photo, c.project(xm, z));
      x0 = std::min(x0, q.x);
      y0 = std::min(y0, q.y);
      x1 = std::max(x1, q.x);
      y1 = std::max(y1, q.y);
    }
  }
  const int bx0 = cw::truncate_to_int(std::floor(x0)), by0 = cw::truncate_to_int(std::floor(y0));
  const int bx1 = cw::truncate_to_int(std::ceil(x1)), by1 = cw::truncate_to_int(std::ceil(y1));
  scene.crossing_box =
      cv::Rect(bx0, by0, bx1 - bx0, by1 - by0) & cv::Rect(0, 0, fit.used.width, fit.used.height);
  return scene;
}

cv::Mat cut_template(const Scene& scene, cv::Size max_size, int bars, double margin) {
  if (max_size.width < 1 || max_size.height < 1) {
    throw std::invalid_argument("template size limit must be positive");
  }
  if (bars < 1) throw std::invalid_argument("a template shows at least one bar");
  if (!(margin >= 0.0 && margin <= 20.0)) throw std::invalid_argument("margin must be 0 to 20");
  // Bars from the middle of the crossing with their gaps and a strip of road above and below,
  // at the photo's own scale. A template shorter than the crossing matches crossings of any
  // greater length; the locator's window widens the match towards the whole crossing.
  const SceneParams& p = scene.params;
  const SceneTruth& t = scene.truth;
  const double period = t.stripe_width_px * (p.bar_width_m + p.gap_m) / p.bar_width_m;
  const double gap = period - t.stripe_width_px;
  const int shown = std::min(bars, t.stripes);
  double centre = scene.crossing_centre.x;
  if ((t.stripes - shown) % 2 != 0) centre += period / 2.0;  // keep whole bars in the cut
  const double half_w = (shown * period + 0.5 * gap) / 2.0;
  const double half_h = t.band_height_px * (0.5 + margin);
  cv::Rect region(cw::truncate_to_int(std::floor(centre - half_w)),
                  cw::truncate_to_int(std::floor(scene.crossing_centre.y - half_h)),
                  cw::truncate_to_int(std::ceil(2.0 * half_w)),
                  cw::truncate_to_int(std::ceil(2.0 * half_h)));
  region &= cv::Rect(0, 0, scene.bgr.cols, scene.bgr.rows);
  if (region.empty()) throw std::invalid_argument("scene has no crossing to cut");
  if (region.width > max_size.width) {
    region.x += (region.width - max_size.width) / 2;
    region.width = max_size.width;
  }
  if (region.height > max_size.height) {
    region.y += (region.height - max_size.height) / 2;
    region.height = max_size.height;
  }
  return scene.bgr(region).clone();
}

}  // namespace cw::tools

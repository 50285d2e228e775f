#include <algorithm>
#include <array>
#include <cmath>

#include "tools/generate/scene_draws.h"
#include "tools/generate/scene_model.h"

namespace cw::tools::scene_parts {

namespace {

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

// A world being built: the fitted scene, its engines and the world so far. Each step below adds
// its part and draws from the engines in turn, so that the order of the steps is the order of
// the draws.
struct Building {
  Building(const Fit& f, std::mt19937_64& engine)
      : fit(f),
        p(f.used),
        rng(engine),
        stop_rng(rng()),
        shadow_rng(rng()),
        car_rng(rng()),
        pole_rng(rng()),
        sign_rng(rng()) {}

  const Fit& fit;
  const SceneParams& p;
  std::mt19937_64& rng;
  // Each optional feature draws from an engine of its own, so that switching it on or off
  // leaves the rest of the scene exactly as it was.
  std::mt19937_64 stop_rng, shadow_rng, car_rng, pole_rng, sign_rng;
  // The hard cases draw from an engine of their own, so that a scene without them stays as it
  // was; its seed comes from the scene's, without a draw from the scene's engine.
  std::mt19937_64 extra;
  World w;
};

// The outer edge of the kerbs, from the middle of the road.
double kerb_outside(const World& w) { return w.road_half + w.kerb_w; }

// The road: its width, the asphalt and the paint, the lines along it and the stop line, the
// manhole and the repair.
void lay_road(Building& build) {
  World& w = build.w;
  const SceneParams& p = build.p;
  const Crossing& x = w.xing;
  std::mt19937_64& rng = build.rng;
  std::mt19937_64& stop_rng = build.stop_rng;
  std::mt19937_64& extra = build.extra;
  w.road_half = std::max(x.length / 2.0 + uniform(rng, 0.4, 1.3), std::fabs(w.cam.xc) + 1.0);
  if (p.beside == Beside::kTactilePaving) {
    // Blister paving lies where the crossing meets the pavement: a road just wider than it.
    w.road_half = std::max(x.length / 2.0 + uniform(extra, 0.1, 0.35), std::fabs(w.cam.xc) + 1.0);
  }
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
  // The chippings take nothing from the engine, so that a scene with them differs from the same
  // scene without them in the chippings alone.
  w.clutter = p.clutter;
  w.clutter_z0 = x.z_near - 2.5;
  w.clutter_z1 = x.z_far + 4.0;
  w.manhole = chance(rng, 0.4);
  w.manhole_x = uniform(rng, -w.road_half + 0.8, w.road_half - 0.8);
  w.manhole_z = chance(rng, 0.5) ? x.z_near - uniform(rng, 1.0, 3.0) : x.z_far + uniform(rng, 1, 8);
  if (w.manhole_z < 2.0) w.manhole = false;
  w.repair = chance(rng, 0.5);
  w.repair_x0 = uniform(rng, -w.road_half, 0.0);
  w.repair_x1 = w.repair_x0 + uniform(rng, 0.8, 3.0);
  w.repair_z0 = x.z_far + uniform(rng, 2.0, 10.0);
  w.repair_z1 = w.repair_z0 + uniform(rng, 1.0, 6.0);
}

// What lies beside the crossing on a hard scene, the cycle lane across it and the stains.
void mark_beside(Building& build) {
  World& w = build.w;
  const SceneParams& p = build.p;
  const Crossing& x = w.xing;
  std::mt19937_64& extra = build.extra;
  switch (p.beside) {
    case Beside::kNothing:
      break;
    case Beside::kTactilePaving: {
      w.tactile = true;
      w.tactile_z0 = x.z_near - uniform(extra, 0.0, 0.3);
      w.tactile_z1 = x.z_far + uniform(extra, 0.0, 0.3);
      w.tactile_depth = uniform(extra, 0.6, 1.2);
      w.tactile_pitch = uniform(extra, 0.06, 0.075);
      // Yellow, as in Japan, or pale concrete.
      w.tactile_col = chance(extra, 0.5) ? Colour(40, 185, 215) : Colour(196, 202, 206);
      break;
    }
    case Beside::kSharksTeeth: {
      w.teeth = true;
      w.teeth_base = uniform(extra, 0.4, 0.6);
      w.teeth_height = w.teeth_base * uniform(extra, 1.0, 1.4);
      w.teeth_gap = uniform(extra, 0.15, 0.35);
      w.teeth_z = x.z_near - uniform(extra, 0.3, 1.0);
      // Across the camera's side of the road, or the whole road.
      const bool whole = chance(extra, 0.5);
      w.teeth_x0 = whole ? -w.road_half + 0.2 : (w.cam.xc < 0 ? -w.road_half + 0.2 : 0.1);
      w.teeth_x1 = whole ? w.road_half - 0.2 : (w.cam.xc < 0 ? -0.1 : w.road_half - 0.2);
      break;
    }
    case Beside::kPavingTiles: {
      w.tiles = true;
      const double depth = uniform(extra, 0.6, 1.6), off = uniform(extra, 0.0, 0.3);
      if (chance(extra, 0.5)) {
        w.tiles_z0 = x.z_far + off;
        w.tiles_z1 = w.tiles_z0 + depth;
      } else {
        w.tiles_z1 = x.z_near - off;
        w.tiles_z0 = w.tiles_z1 - depth;
      }
      w.tiles_size = uniform(extra, 0.2, 0.4);
      const double pale = uniform(extra, 160, 205);
      w.tiles_col = Colour(pale * 0.97, pale, pale * 1.02);
      break;
    }
  }
  if (p.cycle_lane != CycleLane::kNone) {
    w.lane = true;
    const double width = uniform(extra, 1.2, 2.0);
    w.lane_x0 = uniform(extra, x.x0, x.x0 + x.length - width);
    w.lane_x1 = w.lane_x0 + width;
    w.lane_col = p.cycle_lane == CycleLane::kRed ? Colour(62, 62, 168) : Colour(78, 145, 64);
  }
  w.stains = p.stains;
  w.stain_share = uniform(extra, 0.15, 0.35);
}

// The shadow across the crossing.
void cast_shadow(Building& build) {
  World& w = build.w;
  const SceneParams& p = build.p;
  const Crossing& x = w.xing;
  std::mt19937_64& shadow_rng = build.shadow_rng;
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
}

// The kerbs, the pavements and what stands beyond them, and on which side the sun is.
void lay_pavements(Building& build) {
  World& w = build.w;
  const SceneParams& p = build.p;
  std::mt19937_64& rng = build.rng;
  w.kerbs = p.kerbs;
  const double kg = uniform(rng, 140, 175);
  w.kerb_col = Colour(kg, kg, kg * 0.98);
  static const std::array<Colour, 5> walks = {Colour(150, 152, 155), Colour(140, 158, 170),
                                              Colour(108, 118, 140), Colour(125, 128, 126),
                                              Colour(160, 165, 168)};
  w.walk_col = walks[static_cast<std::size_t>(uniform_int(rng, 0, 4))];
  w.verge_col = draw_colour(rng, {55, 100, 85}, {75, 125, 105});
  w.tile = uniform(rng, 0.2, 0.4);
  const double kerb_out = kerb_outside(w);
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
}

// The sky and the far distance.
void paint_sky(Building& build) {
  World& w = build.w;
  std::mt19937_64& rng = build.rng;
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
}

// Cars beyond the crossing, so that none of them hides a bar.
void park_cars(Building& build) {
  World& w = build.w;
  const SceneParams& p = build.p;
  const Crossing& x = w.xing;
  std::mt19937_64& car_rng = build.car_rng;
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
    const double paint_grey = uniform(r, 0.15, 1.0);
    car.body = coloured ? strong_colours()[static_cast<std::size_t>(hue)]
                        : Colour(220, 222, 224) * paint_grey;
    const bool van = chance(r, 0.3);
    const double tall = uniform(r, 0.0, 1.0);
    car.tall = van ? 1.15 + 0.2 * tall : 0.95 + 0.1 * tall;
    w.cars.push_back(car);
  }
  std::sort(w.cars.begin(), w.cars.end(), [](const Car& a, const Car& b) { return a.z > b.z; });
}

// The poles along the kerbs and the crossing's sign.
void put_up_poles_and_sign(Building& build) {
  World& w = build.w;
  const Fit& fit = build.fit;
  const SceneParams& p = build.p;
  const Crossing& x = w.xing;
  std::mt19937_64& pole_rng = build.pole_rng;
  std::mt19937_64& sign_rng = build.sign_rng;
  if (w.kerbs) {
    const double pole_x = kerb_outside(w) + 0.35;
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
        const cv::Point2d q = w.cam.project_road(w.sign_x + sx, w.sign_z);
        const double v = w.cam.yh + (q.y - w.cam.yh) * (w.cam.h - sy) / w.cam.h;
        const cv::Point2d ph = apply(fit.to_photo, {q.x, v});
        if (ph.x < 0 || ph.x >= p.width || ph.y < 0 || ph.y >= p.height) seen = false;
      }
    }
    if (seen) break;
    w.sign_z += 1.5;
  }
}

}  // namespace

World build_world(const Fit& fit, std::mt19937_64& rng) {
  Building build(fit, rng);
  World& w = build.w;
  w.cam = fit.cam;
  w.xing = fit.xing;
  w.canvas_w = fit.canvas_w;
  w.canvas_h = fit.canvas_h;
  w.ox = fit.ox;
  w.oy = fit.oy;
  w.seed = rng();
  build.extra.seed(mix64(w.seed ^ 0x2545f4914f6cdd1dULL));
  lay_road(build);
  mark_beside(build);
  cast_shadow(build);
  lay_pavements(build);
  paint_sky(build);
  park_cars(build);
  put_up_poles_and_sign(build);
  return std::move(build.w);
}

}  // namespace cw::tools::scene_parts

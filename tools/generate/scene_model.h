#pragma once
// The model a scene is rendered from: camera, crossing, street and the paint of the bars.

#include <cstdint>
#include <random>
#include <vector>

#include <opencv2/core.hpp>

#include "tools/generate/scene.h"
#include "tools/generate/scene_noise.h"

namespace cw::tools::scene_parts {

// The scene model. The camera looks along +Z over a flat road; X runs to the right, with the
// crossing's centre at X = 0. Rendering happens on an upright canvas a little larger than the
// photo; the canvas is then turned by the tilt and cut to the photo.

struct Camera {
  double f = 0;   // focal length in pixels
  double h = 0;   // height above the road, metres
  double yh = 0;  // horizon row in the canvas
  double cx = 0;  // column of the vanishing point in the canvas
  double xc = 0;  // lateral position of the camera, metres right of the crossing centre

  // An oblique view: the road's own coordinates (X across, Z along) are those of the camera's
  // ground (x, z) turned by the yaw about (0, pivot_z). Without it both are the same, and every
  // conversion below returns its input untouched, so that level views stay exactly as they were.
  bool yawed = false;
  double yaw_cos = 1, yaw_sin = 0, pivot_z = 0;

  cv::Point2d project(double x, double z) const { return {cx + f * (x - xc) / z, yh + f * h / z}; }

  // The camera's ground point of the road point (X, Z), and back.
  cv::Point2d ground_of(double X, double Z) const {
    if (!yawed) return {X, Z};
    const double dz = Z - pivot_z;
    return {yaw_cos * X + yaw_sin * dz, pivot_z - yaw_sin * X + yaw_cos * dz};
  }
  cv::Point2d road_of(double x, double z) const {
    if (!yawed) return {x, z};
    const double dz = z - pivot_z;
    return {yaw_cos * x - yaw_sin * dz, pivot_z + yaw_sin * x + yaw_cos * dz};
  }
  // The canvas position of a road point, and its distance ahead of the camera.
  cv::Point2d project_road(double X, double Z) const {
    if (!yawed) return project(X, Z);
    const cv::Point2d g = ground_of(X, Z);
    return project(g.x, g.y);
  }
  double depth(double X, double Z) const { return yawed ? ground_of(X, Z).y : Z; }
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
  bool clutter = false;  // chippings between clutter_z0 and clutter_z1
  double clutter_z0 = 0, clutter_z1 = 0;
  bool manhole = false;
  double manhole_x = 0, manhole_z = 0;
  bool repair = false;
  double repair_x0 = 0, repair_x1 = 0, repair_z0 = 0, repair_z1 = 0;

  // What some scenes add beside or across the crossing (SceneParams::beside, cycle_lane, stains).
  bool tactile = false;  // blister paving on the pavements at both ends, between tactile_z0 and z1
  double tactile_z0 = 0, tactile_z1 = 0, tactile_depth = 0.6, tactile_pitch = 0.067;
  Colour tactile_col;
  bool teeth = false;  // white triangles, bases on teeth_z, apices towards the camera
  double teeth_z = 0, teeth_base = 0.5, teeth_height = 0.6, teeth_gap = 0.25;
  double teeth_x0 = 0, teeth_x1 = 0;
  bool tiles = false;  // pale tiles across the road between tiles_z0 and tiles_z1
  double tiles_z0 = 0, tiles_z1 = 0, tiles_size = 0.3;
  Colour tiles_col;
  bool lane = false;  // coloured surfacing between lane_x0 and lane_x1 all along the road
  double lane_x0 = 0, lane_x1 = 0;
  Colour lane_col;
  bool stains = false;
  double stain_share = 0.25;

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
  // Building fronts facing a camera on the pavement, across the view beyond the far pavement:
  // the plane of road X = front.x, its position along the facade the road's Z.
  Facade front;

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
  double road_half = 0;  // the road's half width where the fit decides it (a pavement view),
                         // else 0 and the street's dressing draws it
};

inline cv::Point2d apply(const cv::Matx23d& m, const cv::Point2d& p) {
  return {m(0, 0) * p.x + m(0, 1) * p.y + m(0, 2), m(1, 0) * p.x + m(1, 1) * p.y + m(1, 2)};
}

// Throws std::invalid_argument for parameters outside the ranges of SceneParams.
void check_params(const SceneParams& p);

// Places camera and crossing so that the crossing's near edge covers `span` of the width at
// `near_edge_row`, the horizon stays in the picture, and the tilted crossing stays inside the
// photo (shrinking the span if it would not). A pavement view is placed by fit_pavement_view.
Fit fit_geometry(const SceneParams& params, double vp_shift);

// The canvas around the photo for the scene's tilt, the turn into the photo, and the crossing's
// bars across the road (fit.used set); the rest of the fit is left to the caller.
void fit_canvas(Fit& fit);

// A pavement view (scene_pavement.cpp): the camera stands kerb_distance_m behind the near kerb
// and looks across the road along the crossing, turned by yaw_deg; the road is the crossing's
// length plus road_margin_m on either side. Shrinks the turn and the camera's offset, raises the
// horizon row and then steps the camera back, until every corner of the bars lies ahead of the
// camera, the far bar's middle is in the photo and at most two bars (none of three) are lost
// below the photo's bottom.
Fit fit_pavement_view(const SceneParams& params, double vp_shift);

// The street of a pavement view, once build_world has dressed it as a carriageway view: the
// road's width from the fit, and what stands along it (wheel tracks, lines, poles, the sign, the
// building fronts beyond the far pavement) placed for a camera on the pavement; draws from `rng`.
void dress_pavement_view(World& w, const Fit& fit, std::mt19937_64& rng);

// The dressing of the street (colours, markings, objects), drawn from `rng`.
World build_world(const Fit& fit, std::mt19937_64& rng);

// The bars' coverage and the paint left on them, worn to `worn_target` of the painted area.
PaintField paint_field(const World& w, double worn_target);
// Share of the painted area whose paint is gone.
double worn_share(const PaintField& pf);

}  // namespace cw::tools::scene_parts

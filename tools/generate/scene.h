#pragma once
// Synthetic road photos of a zebra crossing seen from an approaching car, with their true
// stripe count, stripe width, band height and worn fraction.

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

namespace cw::tools {

// What sits beside the crossing and looks like paint to a measurement.
enum class Beside {
  kNothing,
  kTactilePaving,  // pale or yellow blister paving on the pavement at both ends
  kSharksTeeth,    // a row of white triangles across the road before the crossing
  kPavingTiles,    // a strip of pale tiles across the road beside the crossing
};

// A coloured cycle lane along the road, through the crossing; the bars are painted over it.
enum class CycleLane { kNone, kRed, kGreen };

// What a scene shows. The first group is what a measurement is about; the second places the
// crossing in the picture; the third dresses the street; the last holds the hard cases seen on
// real roads, all off by default and in random_params(). Every field has a usable default, and
// random_params() draws a realistic mix. Distances are metres on the road, angles degrees.
struct SceneParams {
  int width = 1280;            // photo width in pixels, 32 to 12000
  int height = 720;            // photo height in pixels, 32 to 12000
  int stripes = 6;             // painted bars of the crossing, 1 to 40
  double worn_fraction = 0.0;  // wanted share of the painted area that is gone, 0 to 0.9
  double tilt_deg = 0.0;       // camera roll: the crossing's angle in the photo,
                               // counter-clockwise positive, -30 to 30
  bool shadow = false;         // a cast shadow lies over part of the crossing

  double bar_width_m = 0.45;     // width of one bar across the road
  double gap_m = 0.5;            // paint-free gap between two bars
  double depth_m = 3.0;          // length of the bars along the driving direction
  double span = 0.6;             // share of the photo width the near edge of the crossing
                                 // covers, 0.05 to 0.95 (reduced if the tilted crossing
                                 // would leave the photo)
  double near_edge_row = 0.8;    // row of the band's near edge as a share of the height,
                                 // 0.3 to 0.97
  double offset = 0.0;           // horizontal placement in the free room, -1 left to 1 right
  double camera_height_m = 1.4;  // may be changed so that the horizon stays in the picture
  double hfov_deg = 60.0;        // horizontal field of view, 20 to 120

  bool lane_lines = true;  // edge lines and, on wide roads, a dashed centre line
  bool stop_line = false;  // a stop line across the camera's lane before the crossing
  bool tyre_marks = true;  // dark rubber streaks in the wheel tracks
  bool kerbs = true;       // kerbs, pavements and buildings; otherwise verges and fields
  int cars = 1;            // strongly coloured cars beyond the crossing, 0 to 8
  bool sign = true;        // a blue crossing sign beside the road
  int jpeg_quality = 90;   // quality used when the photo is written as JPEG, 1 to 100

  // Pale stone chippings strewn over the road around the crossing, bright enough for a paint
  // mask to take them for paint. Off in random_params(); switching it on changes nothing else
  // in the scene.
  bool clutter = false;

  // False renders the same street without the crossing: no bars, no stop line, and the lane
  // lines run on where the crossing would interrupt them. For the stretches of a drive between
  // two crossings; nothing else in the scene changes.
  bool crossing = true;
  // The road turned under the camera about the crossing's centre, -45 to 45, positive to the
  // right: an oblique view, whose bars meet far off to one side and whose far bars look
  // narrower than its near ones. Buildings are left out of such a view.
  double yaw_deg = 0.0;
  // -1 or 1: the crossing reaches beyond the photo's left or right edge by cut_periods bar
  // periods (0 to 4) at the band's middle row; 0: the whole crossing is in the picture.
  int cut_side = 0;
  double cut_periods = 0.0;
  Beside beside = Beside::kNothing;
  CycleLane cycle_lane = CycleLane::kNone;
  // Dark stains (oil, dirt) over road and paint; like shadows they darken paint without
  // wearing it, so the worn fraction does not count them.
  bool stains = false;

  // Seen from the pavement at one end of the crossing, looking along it across the road: the
  // bars lie across the view, the near ones low, wide and thick, the far ones high, thin and
  // close together. The crossing then spans the road from kerb to kerb, depth_m is the length
  // of its bars, yaw_deg turns the view off the crossing's line, offset places the camera
  // along the kerb (-1 to 1: from one end of the bars to the other), and tilt_deg is the roll;
  // span, near_edge_row and cut_side play no part, and there are no cars.
  bool pavement = false;
  double kerb_distance_m = 1.0;  // pavement view: the camera's distance behind the near kerb,
                                 // 0.1 to 5
  double road_margin_m = 0.5;    // pavement view: road between the end bars and each kerb,
                                 // 0.1 to 3
  double horizon_row = 0.2;      // pavement view: the horizon's row as a share of the height,
                                 // 0 to 0.6 (the camera looks down at the crossing)
};

// The true values of the crossing in a scene. Lengths are in pixels of the photo.
struct SceneTruth {
  std::string name;            // base name of the photo; set by whoever names the file
  int stripes = 0;             // painted bars
  double stripe_width_px = 0;  // width of one bar along the crossing, at the band's middle row
  double band_height_px = 0;   // distance from the band's far edge to its near edge, at right
                               // angles to the crossing
  double worn_fraction = 0;    // share of the painted area (in photo pixels) where the paint is
                               // gone: erased patches, scratches, dirt. Shadows, stains and tyre
                               // rubber darken the paint but do not count.
  int stripes_in_photo = 0;    // bars whose whole width at the band's middle row is inside the
                               // photo: `stripes` unless the crossing reaches past its edge
  int stripes_partly_in_photo = 0;  // bars of which some painted area is inside the photo:
                                    // at least stripes_in_photo, at most stripes
};

struct Scene {
  cv::Mat bgr;                  // 8-bit, 3 channels, blue-green-red, width x height
  SceneTruth truth;             // what the photo really shows
  cv::Rect crossing_box;        // bounding box of all bars in photo pixels (x, y = column, row)
  cv::Point2d crossing_centre;  // middle of the crossing at the band's middle row, photo
                                // pixels (x = column, y = row)
  SceneParams params;           // the parameters actually used (span or camera height may have
                                // been adjusted to keep the crossing and the horizon in view)
  cv::Mat paint;  // 8-bit, width x height: 255 where the bars' paint is still present (at
                  // least half of a pixel), 0 elsewhere; the truth a paint segmenter learns
};

// Photo sizes that cameras and dash cameras commonly produce, from 640 x 480 to 1920 x 1080,
// smallest area first.
const std::vector<cv::Size>& typical_photo_sizes();

// A realistic mix of parameters for a photo of the given size: 3 to 12 stripes, worn fractions
// 0 to 0.5, tilts within 6 degrees, shadows on about two photos in five. Uses the engine only
// through its integer outputs, so a seed gives the same parameters on every platform.
SceneParams random_params(std::mt19937_64& rng, int width, int height);
// The same mix with a size drawn from typical_photo_sizes().
SceneParams random_params(std::mt19937_64& rng);
// The same mix with a given stripe count and wanted worn fraction; the framing suits the
// count (few bars make a narrow road seen from closer).
SceneParams random_params(std::mt19937_64& rng, int width, int height, int stripes,
                          double worn_fraction);

// Renders the scene. The same parameters and seed give byte-identical images, whatever the
// number of threads. Throws std::invalid_argument for parameters outside the ranges above.
Scene render_scene(const SceneParams& params, std::uint64_t seed);

// What render_scene(params, seed) places and measures, without rendering: the parameters it uses
// and the truth's stripes, stripe_width_px, band_height_px and stripes_in_photo, exactly as
// render_scene gives them (worn_fraction and name are left empty). Throws as render_scene does.
struct SceneFrame {
  SceneParams used;
  SceneTruth truth;
};
SceneFrame frame_scene(const SceneParams& params, std::uint64_t seed);

// A template photo as a person would cut it: the middle `bars` bars of the scene's crossing
// (all bars when there are fewer) with their gaps and a strip of road above and below, each
// `margin` times the band height, at the scene's own scale; when that is larger than max_size,
// its middle part. Throws std::invalid_argument for bars < 1, a margin outside 0 to 20 or an
// empty max_size.
cv::Mat cut_template(const Scene& scene, cv::Size max_size = cv::Size(640, 480), int bars = 3,
                     double margin = 0.5);

}  // namespace cw::tools

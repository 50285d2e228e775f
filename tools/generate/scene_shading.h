#pragma once
// Colours of the surfaces a camera ray meets: sky, building fronts and the ground.

#include "tools/generate/scene_model.h"

namespace cw::tools::scene_parts {

Colour shade_sky(const World& w, double u, double v);

// Facade colour at depth z and height y on a building front, or false where there is no
// building (an alley or above the roof).
bool shade_facade(const Facade& fa, double z, double y, double dz, double dy, Colour* out);

// Ground colour at the camera's ground point (x, z), turned to the road's own coordinates for an
// oblique view; fx, fz: size of the pixel on the road in metres.
Colour shade_ground(const World& w, double ground_x, double ground_z, double fx, double fz,
                    double paint_cov, double paint_remain);

// How much of the horizon colour the air mixes in at a distance.
inline double haze_of(const World& w, double dist) { return 1.0 - std::exp(-dist / w.haze_dist); }

}  // namespace cw::tools::scene_parts

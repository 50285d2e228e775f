#pragma once
// Objects drawn over the rendered surfaces: cars, poles and their wires, the crossing sign.

#include <opencv2/core.hpp>

#include "tools/generate/scene_model.h"

namespace cw::tools::scene_parts {

void draw_car(cv::Mat& canvas, const World& w, const Car& car);
void draw_pole(cv::Mat& canvas, const World& w, const Pole& pole);
void draw_wires(cv::Mat& canvas, const World& w);
void draw_sign(cv::Mat& canvas, const World& w);

}  // namespace cw::tools::scene_parts

#include "locate/crop_window.h"

namespace cw::locate {

CropWindow crop_window(const TemplateBox& box, cv::Size photo_size) {
  const int w = photo_size.width;
  const int h = photo_size.height;
  const int mx = w / 4;
  const int my = h / 100;
  CropWindow win;
  const int x_min = box.top_left.x - mx;
  const int y_min = box.top_left.y - my;
  const int x_max = box.bottom_right.x + mx;
  const int y_max = box.bottom_right.y + my;
  win.x_min = x_min >= 0 ? x_min : 0;
  win.y_min = y_min >= 0 ? y_min : 0;
  win.x_max = x_max < w ? x_max : w - 1;
  win.y_max = y_max < h ? y_max : h - 1;
  return win;
}

}  // namespace cw::locate

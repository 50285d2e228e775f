#include "locate/crop_window.h"

#include <gtest/gtest.h>

namespace cw::locate {
namespace {

TEST(CropWindow, WidensAndCutsAtTheBorder) {
  struct Case {
    const char* what;
    cv::Size photo;
    TemplateBox box;
    CropWindow expected;
  };
  const Case cases[] = {
      {"inside", {800, 600}, {{300, 200}, {500, 400}}, {100, 194, 700, 406}},
      {"cut on every side", {800, 600}, {{50, 3}, {650, 598}}, {0, 0, 799, 599}},
      {"exactly at the border", {800, 600}, {{200, 6}, {599, 594}}, {0, 0, 799, 600 - 1}},
      {"under 100 rows high", {400, 99}, {{150, 10}, {250, 60}}, {50, 10, 350, 60}},
      {"under 100 rows, box at the bottom", {400, 99}, {{150, 40}, {250, 99}}, {50, 40, 350, 98}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(crop_window(c.box, c.photo), c.expected) << c.what;
  }
}

TEST(CropWindow, CropExcludesTheMaxEnds) {
  const CropWindow w{100, 194, 700, 406};
  EXPECT_EQ(w.crop_rect(), cv::Rect(100, 194, 600, 212));
  EXPECT_FALSE(w.empty());
  EXPECT_TRUE((CropWindow{3, 0, 3, 10}).empty());
  EXPECT_TRUE((CropWindow{0, 5, 10, 4}).empty());
}

}  // namespace
}  // namespace cw::locate

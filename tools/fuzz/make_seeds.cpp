// Writes the seed corpus of the measurement fuzz target into a folder: small crossings and the
// edge cases of the axis, the count and the band, in the byte layout the target decodes.

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tools/fuzz/measure_input.h"

namespace {

using cw::fuzz::SeedPlan;
using cw::fuzz::Shape;

const cw::measure::CountParams kTypical{0.2, 0.5, 0.5, 0.5};

// Vertical stripes `width` wide every `period` columns, `count` of them, rows y .. y + height - 1.
std::vector<Shape> stripes(int first, int width, int period, int count, int y, int height,
                           int shear = 0) {
  std::vector<Shape> out;
  for (int i = 0; i < count; ++i) {
    out.push_back(Shape{static_cast<std::uint8_t>(first + i * period), static_cast<std::uint8_t>(y),
                        static_cast<std::uint8_t>(width - 1), static_cast<std::uint8_t>(height - 1),
                        static_cast<std::int8_t>(shear)});
  }
  return out;
}

struct Seed {
  const char* name;
  SeedPlan plan;
};

std::vector<Seed> seeds() {
  using namespace cw::fuzz;
  std::vector<Seed> list;
  const auto add = [&list](const char* name, int w, int h, std::uint8_t flags,
                           cw::measure::CountParams p, std::vector<Shape> closed,
                           std::vector<Shape> raw = {}, cw::measure::AxisSegment axis = {}) {
    SeedPlan s;
    s.width = w;
    s.height = h;
    s.flags = flags;
    s.params = p;
    s.axis = axis;
    s.closed = std::move(closed);
    s.raw = std::move(raw);
    list.push_back(Seed{name, s});
  };
  const std::vector<Shape> crossing = stripes(6, 5, 10, 5, 8, 24);
  add("crossing", 64, 40, kShapes, kTypical, crossing);
  add("crossing_bitmap", 64, 40, 0, kTypical, crossing);
  add("crossing_views", 64, 40, kShapes | kViews, kTypical, crossing);
  add("crossing_worn", 64, 40, kShapes | kOwnRawMask, kTypical, crossing,
      stripes(6, 5, 10, 5, 14, 12));
  add("tilted", 64, 48, kShapes, kTypical, stripes(4, 6, 12, 5, 4, 40, 3));
  add("steep_band", 48, 64, kShapes, kTypical, stripes(2, 4, 9, 5, 0, 64, -2));
  add("band_at_top", 64, 32, kShapes, kTypical, stripes(4, 6, 12, 5, 0, 1));
  add("band_whole_height", 64, 16, kShapes, kTypical, stripes(4, 6, 12, 5, 0, 16));
  add("one_pixel_rows", 64, 1, kShapes, kTypical, stripes(4, 6, 12, 5, 0, 1));
  add("single_pixel", 20, 12, kShapes, kTypical, {Shape{7, 5, 0, 0, 0}});
  add("full_row", 30, 10, kShapes, kTypical, {Shape{0, 4, 63, 0, 0}});
  add("black", 16, 16, 0, kTypical, {});
  add("one_column", 1, 30, kShapes, kTypical, {Shape{0, 3, 0, 20, 0}});
  add("unequal_runs", 64, 20, kShapes, {0.2, 0.5, 0.5, 0.5},
      {Shape{2, 0, 19, 19, 0}, Shape{26, 0, 11, 19, 0}, Shape{40, 0, 10, 19, 0},
       Shape{54, 0, 3, 19, 0}});
  add("width_ratio_one", 64, 40, kShapes, {0.2, 0.5, 1.0, 0.5}, crossing);
  add("negative_settings", 64, 40, kShapes, {-1.0, -0.5, -1e300, -0.5}, crossing);
  add("huge_settings", 64, 40, kShapes, {1e300, 1e300, 0.99, 1e300}, crossing);
  add("explicit_axis", 64, 40, kShapes | kExplicitAxis, kTypical, crossing, {}, {{0, 30}, {63, 2}});
  add("explicit_reversed_axis", 64, 40, kShapes | kExplicitAxis | kOwnRawMask, kTypical, crossing,
      stripes(6, 5, 10, 5, 0, 40), {{60, 5}, {3, 35}});
  add("explicit_vertical_axis", 64, 40, kShapes | kExplicitAxis, kTypical, crossing, {},
      {{20, 0}, {20, 39}});
  return list;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  for (const Seed& seed : seeds()) {
    const std::vector<std::uint8_t> bytes = cw::fuzz::encode_seed(seed.plan);
    const std::string path = std::string(argv[1]) + "/" + seed.name;
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) {
      std::fprintf(stderr, "%s: cannot write %s\n", argv[0], path.c_str());
      return 1;
    }
  }
  return 0;
}

#pragma once
// The crossings on a plain map inside the page: no tiles, no network, only the points.

#include <array>
#include <string>
#include <vector>

#include "tools/report/report_rows.h"

namespace cw::tools {

// Pixel size of the map's drawing.
inline constexpr int kMapWidth = 880;
inline constexpr int kMapHeight = 520;

// The colours of the points: bands of 10 points of wear up to 50, then 50 and more.
struct WearBand {
  const char* label;
  const char* colour;
};
inline constexpr std::array<WearBand, 6> kWearBands = {{
    {"under 10", "#1a9850"},
    {"10 to 20", "#91cf60"},
    {"20 to 30", "#d9ef8b"},
    {"30 to 40", "#fee08b"},
    {"40 to 50", "#fc8d59"},
    {"50 and more", "#d73027"},
}};
inline constexpr const char* kErrorColour = "#8a8f98";

// Colour of a point: its band of kWearBands, kErrorColour for ERROR.
const char* wear_colour(const ReportRow& row);

// The largest length of 1, 2 or 5 times a power of ten metres that is not above `metres`
// (at least 1).
double scale_bar_metres(double metres);

// An inline SVG map of the rows with a position: an equirectangular projection centred on the
// survey (metres east and north, the same scale both ways, north up) over a plain background with
// a grid, a scale bar and a north arrow. One <circle class="pt" data-row="N"> per positioned row,
// coloured by wear, ringed when the result is to be checked, inside a link to "#row-N".
// Empty when no row has a position.
std::string build_map_svg(const std::vector<ReportRow>& rows);

}  // namespace cw::tools

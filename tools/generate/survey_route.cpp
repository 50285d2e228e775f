#include "tools/generate/survey_route.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <random>

#include "common/civil_date.h"
#include "common/numeric.h"

namespace cw::tools {
namespace {

constexpr double kMetresPerDegree = 111320.0;  // of latitude; of longitude times cos(latitude)
constexpr double kBlockMetres = 110.0;         // distance between two crossings of the grid
constexpr int kGridReach = 10;                 // blocks from the centre the route may go
constexpr double kTownHalfMetres = 1500.0;     // half the side of the town's box

// Salts that give the route its own engines, apart from the scenes' one.
constexpr std::uint64_t kRouteSalt = 0x6a09e667f3bcc908ULL;
constexpr std::uint64_t kLaterSalt = 0xbb67ae8584caa73bULL;

std::uint64_t mix64(std::uint64_t z) {
  z += 0x9e3779b97f4a7c15ULL;
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

double unit(std::mt19937_64& rng) { return static_cast<double>(rng() >> 11) * 0x1.0p-53; }
double uniform(std::mt19937_64& rng, double lo, double hi) { return lo + (hi - lo) * unit(rng); }
int uniform_int(std::mt19937_64& rng, int lo, int hi) {
  const auto n = static_cast<std::uint64_t>(static_cast<std::int64_t>(hi) - lo + 1);
  return lo + static_cast<int>(rng() % n);
}

Town make_town(double lat, double lon, int offset) {
  Town t;
  t.centre_latitude = lat;
  t.centre_longitude = lon;
  t.utc_offset_hours = offset;
  const double dlat = kTownHalfMetres / kMetresPerDegree;
  const double dlon = kTownHalfMetres / (kMetresPerDegree * std::cos(lat * kPi / 180.0));
  t.min_latitude = lat - dlat;
  t.max_latitude = lat + dlat;
  t.min_longitude = lon - dlon;
  t.max_longitude = lon + dlon;
  return t;
}

}  // namespace

const Town& town_for_seed(std::uint64_t seed) {
  // Towns in each quarter of the globe, so that latitudes south and longitudes west appear.
  static const std::array<Town, 4> towns = {
      make_town(36.2381, 137.9691, 9),    // north, east
      make_town(-41.2865, 174.7762, 12),  // south, east
      make_town(-34.9011, -56.1645, -3),  // south, west
      make_town(45.5017, -73.5673, -5),   // north, west
  };
  return towns[static_cast<std::size_t>(mix64(seed ^ kRouteSalt) % towns.size())];
}

ClockTime add_seconds(const ClockTime& t, std::int64_t seconds) {
  std::int64_t total = days_from_civil(t.year, t.month, t.day) * 86400 + t.hour * 3600 +
                       t.minute * 60 + t.second + seconds;
  std::int64_t days = total / 86400;
  std::int64_t rest = total % 86400;
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  ClockTime out;
  civil_from_days(days, out.year, out.month, out.day);
  out.hour = static_cast<int>(rest / 3600);
  out.minute = static_cast<int>(rest / 60 % 60);
  out.second = static_cast<int>(rest % 60);
  return out;
}

std::vector<SurveyFix> survey_route(std::uint64_t seed, int count, int later_days) {
  const Town& town = town_for_seed(seed);
  std::mt19937_64 rng(mix64(seed ^ kRouteSalt));
  const double metres_per_lon = kMetresPerDegree * std::cos(town.centre_latitude * kPi / 180.0);

  // The drive starts on a weekday morning of 2024 or 2025, local time.
  ClockTime clock;
  clock.year = 2024;
  clock.month = 1;
  clock.day = 1;
  clock = add_seconds(clock, static_cast<std::int64_t>(uniform_int(rng, 0, 600)) * 86400 +
                                 uniform_int(rng, 8 * 3600, 11 * 3600));

  static const std::array<std::array<int, 2>, 4> kSteps = {{{1, 0}, {0, 1}, {-1, 0}, {0, -1}}};
  int gx = uniform_int(rng, -kGridReach / 2, kGridReach / 2);
  int gy = uniform_int(rng, -kGridReach / 2, kGridReach / 2);
  int heading = uniform_int(rng, 0, 3);
  std::vector<SurveyFix> route;
  for (int i = 0; i < count; ++i) {
    // On to the next crossing: straight on mostly, sometimes a turn, never out of town.
    for (int attempt = 0; attempt < 8; ++attempt) {
      int h = heading;
      const int turn = uniform_int(rng, 0, 9);
      if (turn >= 7) h = (heading + (turn == 7 ? 1 : 3)) % 4;
      const int blocks = uniform_int(rng, 1, 3);
      const int nx = gx + kSteps[static_cast<std::size_t>(h)][0] * blocks;
      const int ny = gy + kSteps[static_cast<std::size_t>(h)][1] * blocks;
      if (std::abs(nx) <= kGridReach && std::abs(ny) <= kGridReach) {
        gx = nx;
        gy = ny;
        heading = h;
        break;
      }
      heading = (heading + 2) % 4;  // turn round at the edge of town
    }
    // The photo is taken from the car stopped some metres before the crossing, with the
    // receiver's own error on top.
    const double back = uniform(rng, 6.0, 14.0);
    const double error_m = uniform(rng, 0.0, 2.5);
    const double error_dir = uniform(rng, 0.0, 2.0 * kPi);
    const auto& step = kSteps[static_cast<std::size_t>(heading)];
    const double east = gx * kBlockMetres - step[0] * back + error_m * std::cos(error_dir);
    const double north = gy * kBlockMetres - step[1] * back + error_m * std::sin(error_dir);
    clock = add_seconds(clock, uniform_int(rng, 50, 240));

    SurveyFix fix;
    fix.latitude = town.centre_latitude + north / kMetresPerDegree;
    fix.longitude = town.centre_longitude + east / metres_per_lon;
    fix.local = clock;
    fix.utc = add_seconds(clock, -static_cast<std::int64_t>(town.utc_offset_hours) * 3600);
    route.push_back(fix);
  }

  if (later_days > 0) {
    std::mt19937_64 later(mix64(seed ^ kLaterSalt ^ static_cast<std::uint64_t>(later_days)));
    for (SurveyFix& fix : route) {
      const double moved = uniform(later, 1.0, 5.0);
      const double dir = uniform(later, 0.0, 2.0 * kPi);
      fix.latitude += moved * std::sin(dir) / kMetresPerDegree;
      fix.longitude += moved * std::cos(dir) / metres_per_lon;
      const std::int64_t shift = static_cast<std::int64_t>(later_days) * 86400;
      fix.local = add_seconds(fix.local, shift);
      fix.utc = add_seconds(fix.utc, shift);
    }
  }
  return route;
}

}  // namespace cw::tools

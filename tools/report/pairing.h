#pragma once
// Pairs the crossings of two surveys one to one, nearest first: by position where both have one,
// otherwise by name.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace cw::tools {

inline constexpr double kDefaultPairRadiusMetres = 15.0;
// Two candidates whose distances differ by less than this are about equally near: a GPS fix is
// good to a few metres, so the nearer one is not known to be the same crossing.
inline constexpr double kAmbiguityMetres = 2.0;

struct LatLon {
  double latitude = 0;
  double longitude = 0;
};

// What pairing looks at in one crossing of a survey.
struct SurveyCrossing {
  std::string name;
  std::optional<LatLon> position;
};

// Great-circle distance in metres on a sphere of the Earth's mean radius.
double distance_metres(const LatLon& a, const LatLon& b);

struct CrossingPair {
  enum class By { kPosition, kName };
  std::size_t current = 0;  // index into the current survey
  std::size_t earlier = 0;  // index into the earlier survey
  By by = By::kPosition;
  double distance_m = 0;  // kPosition only
};

// A current crossing left unpaired because two or more earlier ones are about equally near (or
// carry its name when positions cannot decide).
struct AmbiguousCrossing {
  std::size_t current = 0;
  std::vector<std::size_t> candidates;  // earlier indices, nearest first
  bool by_position = true;
};

struct SurveyPairing {
  std::vector<CrossingPair> pairs;  // in the order they were made
  std::vector<AmbiguousCrossing> ambiguous;
  std::vector<std::size_t> unpaired_current;  // neither paired nor ambiguous, ascending
  std::vector<std::size_t> unpaired_earlier;  // ascending
};

// Pairs each current crossing with at most one earlier crossing and no earlier crossing twice.
// First by position: among the pairs of positioned crossings within `radius_m`, the nearest
// remaining one is taken first; a current crossing whose next-nearest free candidate is less than
// kAmbiguityMetres farther is ambiguous instead. Then by name, for crossings where at least one
// of the two has no position: a name that leaves a current crossing with two or more candidates,
// or gives one earlier crossing to two current ones, pairs neither.
SurveyPairing pair_surveys(const std::vector<SurveyCrossing>& current,
                           const std::vector<SurveyCrossing>& earlier, double radius_m);

}  // namespace cw::tools

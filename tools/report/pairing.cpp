#include "tools/report/pairing.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "common/numeric.h"

namespace cw::tools {

namespace {

struct Candidate {
  double distance;
  std::size_t current;
  std::size_t earlier;
};

}  // namespace

double distance_metres(const LatLon& a, const LatLon& b) {
  const double rad = kPi / 180.0;
  const double dlat = (b.latitude - a.latitude) * rad;
  const double dlon = (b.longitude - a.longitude) * rad;
  const double h = std::sin(dlat / 2) * std::sin(dlat / 2) +
                   std::cos(a.latitude * rad) * std::cos(b.latitude * rad) * std::sin(dlon / 2) *
                       std::sin(dlon / 2);
  return 2.0 * kEarthRadiusMetres * std::asin(std::min(1.0, std::sqrt(h)));
}

SurveyPairing pair_surveys(const std::vector<SurveyCrossing>& current,
                           const std::vector<SurveyCrossing>& earlier, double radius_m) {
  SurveyPairing out;
  std::vector<bool> current_done(current.size(), false);  // paired or ambiguous
  std::vector<bool> earlier_taken(earlier.size(), false);

  // By position, nearest first. Ties in distance go to the earlier rows of either survey.
  const auto nearer = [](const Candidate& a, const Candidate& b) {
    return a.distance < b.distance;
  };
  std::vector<Candidate> candidates;
  std::vector<std::vector<Candidate>> by_current(current.size());
  // A degree of latitude is never shorter than this, so a larger difference is out of reach.
  const double latitude_reach = radius_m / 110000.0;
  for (std::size_t i = 0; i < current.size(); ++i) {
    if (!current[i].position) continue;
    for (std::size_t j = 0; j < earlier.size(); ++j) {
      if (!earlier[j].position) continue;
      if (std::fabs(current[i].position->latitude - earlier[j].position->latitude) >
          latitude_reach) {
        continue;
      }
      const double d = distance_metres(*current[i].position, *earlier[j].position);
      if (d <= radius_m) {
        candidates.push_back({d, i, j});
        by_current[i].push_back({d, i, j});
      }
    }
    std::stable_sort(by_current[i].begin(), by_current[i].end(), nearer);
  }
  std::stable_sort(candidates.begin(), candidates.end(), nearer);
  for (const Candidate& c : candidates) {
    if (current_done[c.current] || earlier_taken[c.earlier]) continue;
    // The other free earlier crossings this one could as well be.
    std::vector<std::size_t> rivals;
    for (const Candidate& o : by_current[c.current]) {
      if (o.earlier != c.earlier && !earlier_taken[o.earlier] &&
          o.distance - c.distance < kAmbiguityMetres) {
        rivals.push_back(o.earlier);
      }
    }
    current_done[c.current] = true;
    if (!rivals.empty()) {
      AmbiguousCrossing a;
      a.current = c.current;
      a.candidates.push_back(c.earlier);
      a.candidates.insert(a.candidates.end(), rivals.begin(), rivals.end());
      a.by_position = true;
      out.ambiguous.push_back(a);
      continue;
    }
    earlier_taken[c.earlier] = true;
    out.pairs.push_back({c.current, c.earlier, CrossingPair::By::kPosition, c.distance});
  }

  // By name, where positions cannot decide.
  std::map<std::string, std::vector<std::size_t>> earlier_by_name;
  for (std::size_t j = 0; j < earlier.size(); ++j) {
    if (!earlier_taken[j]) earlier_by_name[earlier[j].name].push_back(j);
  }
  std::vector<std::vector<std::size_t>> options(current.size());
  std::map<std::size_t, int> wanted;  // earlier index -> how many current crossings name it
  for (std::size_t i = 0; i < current.size(); ++i) {
    if (current_done[i]) continue;
    const auto it = earlier_by_name.find(current[i].name);
    if (it == earlier_by_name.end()) continue;
    for (const std::size_t j : it->second) {
      if (current[i].position && earlier[j].position) continue;  // positions decide these
      options[i].push_back(j);
      ++wanted[j];
    }
  }
  for (std::size_t i = 0; i < current.size(); ++i) {
    if (current_done[i] || options[i].empty()) continue;
    current_done[i] = true;
    if (options[i].size() == 1 && wanted[options[i][0]] == 1) {
      earlier_taken[options[i][0]] = true;
      out.pairs.push_back({i, options[i][0], CrossingPair::By::kName, 0.0});
    } else {
      out.ambiguous.push_back({i, options[i], false});
    }
  }

  for (std::size_t i = 0; i < current.size(); ++i) {
    if (!current_done[i]) out.unpaired_current.push_back(i);
  }
  for (std::size_t j = 0; j < earlier.size(); ++j) {
    if (!earlier_taken[j]) out.unpaired_earlier.push_back(j);
  }
  return out;
}

}  // namespace cw::tools

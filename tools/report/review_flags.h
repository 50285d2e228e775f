#pragma once
// Review flags: signs in a run's own outputs that a result is likely wrong, each with its reason,
// so that the inspector checks those results by eye instead of all of them. A flag never changes
// a results line.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/report/details_lines.h"
#include "tools/report/results_lines.h"
#include "tools/report/run_inputs.h"

namespace cw::tools {

enum class Flag {
  kCountHigh,     // a runaway stripe count
  kErrorLine,     // the run could not measure the photo
  kZeroWear,      // the wear rate printed as the integer 0, for a photo without a second opinion
  kWindowEdge,    // the crop window reaches the photo's top or bottom edge
  kWearApart,     // the wear rate lies far from the survey's median, idem
  kDisagree,      // the second opinion does not back the printed count
  kWindowMisses,  // the window holds fewer bars than the whole-photo search finds in the photo
};
inline constexpr std::size_t kFlagCount = 7;

struct FlagInfo {
  Flag flag;
  const char* column;  // CSV column and GeoJSON property
  const char* title;   // short label for the page
  // The column comes after the columns the tables had before it (wear_class and the second
  // opinion's), so that every earlier column keeps its place.
  bool appended;
};
inline constexpr std::array<FlagInfo, kFlagCount> kFlagInfo = {{
    {Flag::kCountHigh, "flag_count_high", "runaway count", false},
    {Flag::kErrorLine, "flag_error", "ERROR line", false},
    {Flag::kZeroWear, "flag_zero_wear", "wear printed as 0", false},
    {Flag::kWindowEdge, "flag_window_edge", "window at top or bottom edge", false},
    {Flag::kWearApart, "flag_wear_apart", "wear far from the survey's median", false},
    {Flag::kDisagree, "flag_disagree", "the independent count disagrees", true},
    {Flag::kWindowMisses, "flag_window_misses", "the window misses bars", true},
}};

// One flag of one result.
struct FlagValue {
  enum class State {
    kClear,         // looked at, not raised
    kRaised,        // raised; `reason` says why
    kNotAvailable,  // cannot be judged from what the run wrote; `reason` says what is missing
  };
  State state = State::kClear;
  std::string reason;
};
using ReviewFlags = std::array<FlagValue, kFlagCount>;

// True when any flag is raised: the result belongs in "Check by eye".
bool needs_check(const ReviewFlags& flags);
// The reasons of the raised flags, joined by "; ".
std::string raised_reasons(const ReviewFlags& flags);

// Counts above this are runaway on any crossing.
inline constexpr std::int64_t kRunawayCount = 20;
// A wear rate more than this many points from the survey's median is apart from the rest.
inline constexpr double kWearApartPoints = 30.0;
// The survey's median wear counts as its usual wear from this many measured results on.
inline constexpr int kMinimumForMedianWear = 5;
// The second opinion backs a printed count when at least this share of its variants count the
// painted stripes that the printed count stands for: most of them.
inline constexpr double kBackedFrom = 0.5;

// What the flags compare a result with: the measured results of the same run.
struct SurveyFigures {
  std::optional<double> median_count;  // of the measured results; none without one
  std::optional<double> median_wear;   // of the measured results; none below the minimum
};
SurveyFigures survey_figures(const std::vector<ResultRecord>& records);

// What the flags of one result are judged from.
struct FlagInputs {
  const ResultRecord* record = nullptr;
  std::optional<WindowCorners> corners;  // from the corner file, when the run wrote one
  int photo_height = 0;                  // upright height from the photo's file header; 0 unknown
  bool details_file = false;             // the run left a details file that could be read
  const PhotoEvidence* evidence = nullptr;  // the photo's details line; none without one
};

// The flags of one result. An unreadable line gets every flag clear: it is no result.
//
// The second opinion, where the details give it, judges the count better than a wear printed as
// 0 or a wear far from the survey's median did (docs/review-flags.md): those two are raised only
// for a photo without it, as before there was one.
ReviewFlags review_flags(const FlagInputs& in, const SurveyFigures& survey);

// The reason of flag_window_misses, or why it cannot be judged: "the window holds 3 of the 6
// bars found in the photo".
FlagValue window_misses(const FlagInputs& in);

// The reason of flag_disagree for a printed count of `printed` stripes: "the independent count
// finds 4 painted stripes where the printed 6 means 5", or why the count backs it too little.
std::string disagreement_reason(const PhotoEvidence& evidence, std::int64_t printed);

}  // namespace cw::tools

#pragma once
// The change of every crossing since an earlier survey: which earlier crossing it is, how much
// its wear grew and how many days lie between the two photos.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "tools/report/earlier_survey.h"
#include "tools/report/report_rows.h"

namespace cw::tools {

// How one row of this survey relates to the earlier one.
struct RowChange {
  enum class Kind {
    kNotCompared,  // an unreadable line, which is no crossing
    kUnpaired,     // no earlier crossing within reach
    kByPosition,   // paired by position
    kByName,       // paired by name
    kAmbiguous,    // two or more earlier crossings about equally near; not paired
  };
  Kind kind = Kind::kNotCompared;
  std::size_t earlier = 0;              // index into SurveyComparison::earlier when paired
  double distance_m = 0;                // kByPosition
  std::optional<double> wear_change;    // points, this survey minus the earlier; both measured
  std::optional<double> days;           // days between the photos; both times of one kind
  std::vector<std::size_t> candidates;  // kAmbiguous: the earlier crossings it could be
};

// "position", "name", "ambiguous", "none" (unpaired) or "" (not compared).
const char* pairing_text(RowChange::Kind kind);

struct SurveyComparison {
  std::string earlier_path;
  double radius_m = kDefaultPairRadiusMetres;
  std::vector<EarlierCrossing> earlier;
  std::vector<RowChange> rows;                // one per report row, in the same order
  std::vector<std::size_t> unpaired_earlier;  // indices into `earlier`
};

// Pairs the rows (their names and positions) with the earlier crossings and works out the
// changes.
SurveyComparison compare_surveys(const std::vector<ReportRow>& rows,
                                 std::vector<EarlierCrossing> earlier, std::string earlier_path,
                                 double radius_m);

// Days from `from` to `to`, two ISO 8601 times as `taken` holds them ("2024-05-01T09:12:30Z", or
// without the zone on a camera's clock); nullopt unless both parse and both or neither are UTC.
std::optional<double> days_between(const std::string& from, const std::string& to);

// The row indices of the paired rows, largest wear increase first; rows without a change in
// wear after them, in row order.
std::vector<std::size_t> pairs_by_increase(const SurveyComparison& c);

}  // namespace cw::tools

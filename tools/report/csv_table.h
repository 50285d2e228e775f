#pragma once
// The CSV table of a run.

#include <string>
#include <vector>

#include "tools/report/report_rows.h"
#include "tools/report/survey_comparison.h"

namespace cw::tools {

// The CSV table, one row per results line in file order; UTF-8, CR LF line ends. Its columns:
//   name,stripes,wear_percent,status,x_min,y_min,x_max,y_max   the line and its corner file
//   latitude,longitude,taken                                   the photo's Exif position
//   check                             "yes" when the row has no verified result
//   flag_count_high,flag_error,flag_zero_wear,flag_window_edge,flag_wear_apart
//                                     the reason of each raised flag, "not available: ..." when
//                                     it cannot be judged
// and with a comparison
//   earlier_name,earlier_wear_percent,wear_change,days_between,paired_by,distance_m
// then
//   wear_class                        the class of a measured result's printed wear
// and last, from the details file
//   second_count,second_confidence,second_wear_percent
//                                     the second opinion's painted stripes, the share of its
//                                     variants that back the printed count (two decimals), and
//                                     its wear estimate in percent (one decimal)
//   flag_disagree                     the flag of the second opinion, as the flags above
//   flag_window_misses                the flag of the whole-photo search, likewise
//   verified_stripes,verified_wear_percent,verified_by
//                                     the verified result (verified_result.h): the painted bars
//                                     two independent counts agree on, the verified wear in
//                                     percent (one decimal) and the agreeing counts' names
//                                     joined by '+'; empty when not verified
// Cells that do not apply (the numbers of an ERROR line, corners without a corner file, a
// position without Exif GPS fields, a flag that is not raised, a second opinion without a count)
// are empty.
std::string build_csv(const std::vector<ReportRow>& rows,
                      const SurveyComparison* comparison = nullptr);

// The text of a flag's cell: its reason, "not available: " and what is missing, or empty.
std::string flag_cell(const FlagValue& flag);

// The second opinion's numbers as the tables show them: the confidence with two decimals, the
// wear in percent with one; empty when the row has none.
std::string second_confidence_text(const ReportRow& row);
std::string second_wear_text(const ReportRow& row);

}  // namespace cw::tools

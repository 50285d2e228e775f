#pragma once
// The repaint list: the measured crossings a work order can rest on whose wear has reached the
// threshold, in the order to repaint them; beside it the crossings that will reach it soon and
// the doubtful ones to check before ordering.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "tools/report/report_rows.h"
#include "tools/report/survey_comparison.h"
#include "tools/report/wear_classes.h"

namespace cw::tools {

inline constexpr double kDefaultRepaintAtPercent = 50.0;
// A change per year is a change per 365.25 days, the mean length of a year over leap years.
inline constexpr double kDaysPerYear = 365.25;

// What the list was made with, for the pages that show it.
struct RepaintOptions {
  double threshold_percent = kDefaultRepaintAtPercent;
  std::string threshold_text = "50";  // as given
  WearClasses classes = default_wear_classes();
  std::optional<std::string> priority_layer;                    // the file, when one was given
  double priority_distance_m = kDefaultPriorityDistanceMetres;  // with a priority layer
};

// A result the work order may rest on. A check by eye decides first: "repaint" is trusted
// whatever the measurements, "sound" and "no crossing" never are; otherwise a result with a
// verified result (verified_result.h). Every part of the list asks this one predicate, so that
// the list follows it as it is.
bool trusted_for_work_order(const ReportRow& row);

// The wear the list orders a row by: its verified wear, else the highest estimate it has (the
// printed wear rate of a measured result, the second opinion's wear in percent, the printed one
// on a tie); none without any. With the text the page and repaint.csv show for it.
struct ListWear {
  double percent = 0;
  std::string text;
};
std::optional<ListWear> list_wear(const ReportRow& row);

// What the list's order looks at.
struct RepaintRank {
  bool in_priority_area = false;
  double wear_percent = 0;
  int line = 0;                 // of the results file
  bool checked_by_eye = false;  // checked "repaint" by the inspector
};
// Priority areas first; within each group the crossings checked "repaint" by eye in the order of
// the results file, then the others by the higher wear (list_wear), then the earlier line of the
// results file.
bool ranks_before(const RepaintRank& a, const RepaintRank& b);
RepaintRank rank_of(const ReportRow& row);

// The wear after as long again as between the two surveys, at the same rate: the current wear
// plus its change, rounded to hundredths of a point as the printed rates are, so that a rate of
// 45.1 grown by 4.9 reaches exactly 50.
double projected_wear(double wear_percent, double wear_change);

// Points of wear a year; needs a change in wear and a positive time between the photos.
std::optional<double> change_per_year(const RowChange& change);

// A crossing below the threshold that reaches it within the time between the two surveys at its
// current rate: growing wear whose projected wear is at or above the threshold. When the time
// is known it must be positive; photos of one day say nothing about a rate.
bool reaches_threshold_soon(double wear_percent, const RowChange& change, double threshold_percent);

struct RepaintEntry {
  std::size_t row = 0;                    // index into the report's rows
  double wear_percent = 0;                // the wear it is listed by (list_wear)
  std::string wear_text;                  // as the tables show it; empty for no wear
  int wear_class = 0;                     // of that wear; 0 for no class
  std::optional<double> change_per_year;  // with a comparison that gives one
  std::optional<double> projected_wear;   // in `soon`
};

struct RepaintPlan {
  RepaintOptions options;
  bool compared = false;  // an earlier survey was given
  // The rows of repaint.csv, in rank order: trusted, verified wear at or above the threshold.
  std::vector<RepaintEntry> list;
  // Trusted, verified wear below the threshold, reaching it soon (only with a comparison: the
  // verified wear plus the change of the printed wear); in rank order.
  std::vector<RepaintEntry> soon;
  // Not on the list, at or above the threshold by any estimate: no verified result, or one
  // without a verified wear; in rank order.
  std::vector<RepaintEntry> check_first;
};

RepaintPlan plan_repaint(const std::vector<ReportRow>& rows, const SurveyComparison* comparison,
                         const RepaintOptions& options);

}  // namespace cw::tools

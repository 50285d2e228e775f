// crosswalk_flag_figures: how well the review flags pick out wrong results, and how often the
// printed count and the second opinion are right, on generated workspaces whose truth is known.
//
//   crosswalk_flag_figures WORKSPACE...
//
// Each WORKSPACE was written by crosswalk_generate, run by crosswalk and reported on by
// crosswalk_report, so that it holds truth.csv, output/results.txt, output/details.jsonl and
// output/report/results.csv. Its scenes are named by the folder's name up to its last '_'
// ("clutter_12" holds clutter scenes), or by the truth's kind where it has one (--hard).
//
// Two judgements of a result: its count is right when the printed count is the painted stripes
// plus one (the count rule on a standard crossing), as on real photos; the result is right when,
// besides, its wear rate is within 10 points of the true worn share. For each judgement, every
// flag of the report with the wrong and right results it marks, alone and where no other flag
// does; the share of right results among those no flag marks, and the share of right results
// that a flag marks; then rules the report does not keep, beside the kept flags; how far the
// printed wear rate and the second wear estimate lie from the true worn share. Last the verified
// results, as the report's results.csv gives them: the share of photos with one (coverage) and
// the share of those whose verified count is right (precision), beside the printed count alone;
// the verified wear's error; and the repaint list (repaint.csv) of the year-later surveys.
//
//   crosswalk_flag_figures --real LABELS_CSV WORKSPACE
//
// The same verified figures on real photos run and reported in WORKSPACE, against LABELS_CSV
// (name,stripes,eye_wear,crossing,confident,note): the verified wear read as a class by eye
// (0 below 25 %, 1 25 to 50 %, 2 from 50 %), and the photos without a crossing that got a
// verified result (a verified count there is wrong).

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/command_line.h"
#include "common/numeric.h"
#include "tools/report/csv_reader.h"
#include "tools/report/details_lines.h"
#include "tools/report/earlier_survey.h"
#include "tools/report/report_files.h"
#include "tools/report/results_lines.h"
#include "tools/report/review_flags.h"

namespace {

constexpr const char* kProgram = "crosswalk_flag_figures";

struct Result {
  std::string scenes;  // what kind of scene the photo shows
  bool ok = false;
  long printed = 0;
  double wear = 0;
  bool wear_zero = false;  // printed as the integer 0
  long stripes = 0;        // painted, from the truth
  double worn = 0;         // percent, from the truth
  double median_wear = 0;  // of the survey's measured results
  int measured_in_survey = 0;
  std::optional<cw::tools::PhotoEvidence> evidence;
  std::vector<bool> flags;  // one per flag of the report: raised
  // The bars a verified count should find: those at least partly in the photo where the truth
  // gives them, else those in the photo, else the painted stripes.
  long truth_count = 0;
  std::optional<long> verified;         // the report's verified_stripes
  std::optional<double> verified_wear;  // the report's verified_wear_percent
  bool later = false;                   // a year-later survey
  std::string survey;                   // its workspace

  bool count_right() const { return ok && printed == stripes + 1; }
  bool right() const { return count_right() && std::fabs(wear - worn) <= 10.0; }
  bool second_right() const {
    return evidence && evidence->second_count && *evidence->second_count == stripes;
  }
};

std::optional<cw::tools::CsvTable> table(const std::string& path) {
  return cw::tools::read_csv_file(path, kProgram);
}

double percent(int part, int whole) { return whole > 0 ? 100.0 * part / whole : 0.0; }

std::string folder_kind(const std::string& ws) {
  std::string name = ws;
  while (!name.empty() && name.back() == '/') name.pop_back();
  name = name.substr(name.rfind('/') + 1);
  const std::size_t cut = name.rfind('_');
  return cut == std::string::npos ? name : name.substr(0, cut);
}

const std::string& cell_of(const cw::tools::CsvTable& t, const std::vector<std::string>& row,
                           const char* column) {
  static const std::string none;
  const int c = cw::tools::column_of(t, column);
  return c < 0 ? none : row[static_cast<std::size_t>(c)];
}

std::optional<double> decimal_cell(const cw::tools::CsvTable& t,
                                   const std::vector<std::string>& row, const char* column) {
  return cw::tools::parse_decimal(cell_of(t, row, column));
}

std::optional<long> whole_cell(const cw::tools::CsvTable& t, const std::vector<std::string>& row,
                               const char* column) {
  const std::optional<double> v = decimal_cell(t, row, column);
  if (!v || *v < 0 || *v > 1e6) return std::nullopt;
  return static_cast<long>(*v);
}

// The results of one workspace; false when its files cannot be read.
bool read_workspace(const std::string& ws, std::vector<Result>& out) {
  const auto truth = table(ws + "/truth.csv");
  const auto report = table(ws + "/output/report/results.csv");
  const std::optional<std::string> results = cw::tools::read_whole_file(ws + "/output/results.txt");
  if (!truth || !report || !results) return false;
  const std::vector<cw::tools::ResultRecord> records = cw::tools::parse_results_text(*results);
  const std::string details_path = ws + "/output/details.jsonl";
  const cw::tools::DetailsReading details =
      cw::tools::read_details(cw::tools::read_whole_file(details_path), details_path, records);
  if (!details.warning.empty()) std::fprintf(stderr, "%s: %s\n", kProgram, details.warning.c_str());
  if (report->rows.size() != records.size()) {
    std::fprintf(stderr, "%s: %s: the report is not of this run\n", kProgram, ws.c_str());
    return false;
  }
  const int kind_column = cw::tools::column_of(*truth, "kind");
  std::map<std::string, std::vector<std::string>> truth_of;
  for (const auto& row : truth->rows) truth_of[row[0]] = row;
  const std::string scenes = folder_kind(ws);
  std::vector<Result> survey;
  std::vector<double> wears;
  for (std::size_t i = 0; i < records.size(); ++i) {
    const cw::tools::ResultRecord& rec = records[i];
    if (rec.status == cw::tools::RecordStatus::kUnreadable) continue;
    const auto t = truth_of.find(rec.name);
    if (t == truth_of.end()) {
      std::fprintf(stderr, "%s: %s: no truth for %s\n", kProgram, ws.c_str(), rec.name.c_str());
      return false;
    }
    Result r;
    r.scenes = kind_column >= 0 ? t->second[static_cast<std::size_t>(kind_column)] : scenes;
    r.ok = rec.status == cw::tools::RecordStatus::kOk;
    r.printed = static_cast<long>(rec.stripes);
    r.wear = rec.wear_percent;
    r.wear_zero = r.ok && rec.wear_text == "0";
    r.stripes = std::stol(t->second[1]);
    r.worn = std::stod(t->second[4]) * 100.0;
    r.evidence = details.evidence[i];
    for (const cw::tools::FlagInfo& f : cw::tools::kFlagInfo) {
      // A report older than a flag has no column for it: the flag is not raised there.
      const int column = cw::tools::column_of(*report, f.column);
      const std::string cell =
          column < 0 ? std::string() : report->rows[i][static_cast<std::size_t>(column)];
      r.flags.push_back(!cell.empty() && cell.rfind("not available", 0) != 0);
    }
    r.truth_count = r.stripes;
    for (const char* column : {"stripes_partly_in_photo", "stripes_in_photo"}) {
      const int c = cw::tools::column_of(*truth, column);
      if (c < 0) continue;
      const std::optional<double> v =
          cw::tools::parse_decimal(t->second[static_cast<std::size_t>(c)]);
      if (v) r.truth_count = static_cast<long>(*v);
      break;
    }
    r.verified = whole_cell(*report, report->rows[i], "verified_stripes");
    r.verified_wear = decimal_cell(*report, report->rows[i], "verified_wear_percent");
    r.later = scenes == "later";
    r.survey = ws;
    if (r.ok) wears.push_back(r.wear);
    survey.push_back(r);
  }
  for (Result& r : survey) {
    r.median_wear = cw::median_or(wears, 0.0);
    r.measured_in_survey = static_cast<int>(wears.size());
  }
  out.insert(out.end(), survey.begin(), survey.end());
  return true;
}

using Judge = std::function<bool(const Result&)>;
using Rule = std::function<bool(const Result&)>;

bool any_kept(const Result& r) {
  return std::any_of(r.flags.begin(), r.flags.end(), [](bool f) { return f; });
}

void print_counts(const std::vector<Result>& results) {
  std::map<std::string, std::vector<const Result*>> by_scenes;
  for (const Result& r : results) {
    by_scenes["all"].push_back(&r);
    by_scenes[r.scenes].push_back(&r);
  }
  std::printf(
      "| scenes | results | printed count right | second count right | result right (count and "
      "wear) |\n|---|---|---|---|---|\n");
  for (const auto& [scenes, list] : by_scenes) {
    int n = 0, printed = 0, second = 0, right = 0;
    for (const Result* r : list) {
      ++n;
      printed += r->count_right();
      second += r->second_right();
      right += r->right();
    }
    std::printf("| %s | %d | %d (%.1f%%) | %d (%.1f%%) | %d (%.1f%%) |\n", scenes.c_str(), n,
                printed, percent(printed, n), second, percent(second, n), right, percent(right, n));
  }
}

void print_flags(const std::vector<Result>& results, const Judge& right, const char* judgement) {
  std::printf("\nJudged by %s:\n\n", judgement);
  std::printf(
      "| flag | wrong results marked | right results marked | wrong marked by no other flag | "
      "right marked by no other flag |\n|---|---|---|---|---|\n");
  for (std::size_t f = 0; f < cw::tools::kFlagCount; ++f) {
    int wrong = 0, good = 0, wrong_alone = 0, good_alone = 0;
    for (const Result& r : results) {
      if (!r.flags[f]) continue;
      bool others = false;
      for (std::size_t g = 0; g < r.flags.size(); ++g) others = others || (g != f && r.flags[g]);
      (right(r) ? good : wrong)++;
      if (!others) (right(r) ? good_alone : wrong_alone)++;
    }
    std::printf("| %s | %d | %d | %d | %d |\n", cw::tools::kFlagInfo[f].title, wrong, good,
                wrong_alone, good_alone);
  }
  int flagged_wrong = 0, flagged_right = 0, clear_wrong = 0, clear_right = 0;
  for (const Result& r : results) {
    if (any_kept(r)) {
      (right(r) ? flagged_right : flagged_wrong)++;
    } else {
      (right(r) ? clear_right : clear_wrong)++;
    }
  }
  std::printf("| any flag | %d | %d | | |\n", flagged_wrong, flagged_right);
  const int clear = clear_right + clear_wrong, all_right = clear_right + flagged_right;
  std::printf(
      "\nOf the %d results no flag marks, %d are right (%.1f%%); of the %d right results, %d are "
      "flagged (%.1f%%).\n",
      clear, clear_right, percent(clear_right, clear), all_right, flagged_right,
      percent(flagged_right, all_right));
}

void print_candidates(const std::vector<Result>& results, const Judge& right) {
  const auto backed = [](const Result& r, double from) {
    return r.evidence && r.evidence->second_confidence && *r.evidence->second_confidence >= from;
  };
  const std::vector<std::pair<std::string, Rule>> rules = {
      {"wear printed as 0", [](const Result& r) { return r.wear_zero; }},
      {"wear more than 30 points from the survey's median",
       [](const Result& r) {
         return r.ok && r.measured_in_survey >= cw::tools::kMinimumForMedianWear &&
                std::fabs(r.wear - r.median_wear) > cw::tools::kWearApartPoints;
       }},
      {"template score below 0.4",
       [](const Result& r) {
         return r.ok && r.evidence && r.evidence->template_score &&
                *r.evidence->template_score < 0.4;
       }},
      {"axis angle beyond 20 degrees",
       [](const Result& r) {
         return r.ok && r.evidence && r.evidence->axis_angle &&
                std::fabs(*r.evidence->axis_angle) > 20.0;
       }},
      {"closed mask white share above 0.4",
       [](const Result& r) {
         return r.ok && r.evidence && r.evidence->white_share && *r.evidence->white_share > 0.4;
       }},
      {"the two wear estimates more than 30 points apart",
       [](const Result& r) {
         return r.ok && r.evidence && r.evidence->second_wear &&
                std::fabs(r.wear - *r.evidence->second_wear * 100.0) > 30.0;
       }},
      {"confidence below 0.35 (instead of 0.5)",
       [&](const Result& r) { return r.ok && !backed(r, 0.35); }},
      {"confidence below 0.65 (instead of 0.5)",
       [&](const Result& r) { return r.ok && !backed(r, 0.65); }},
  };
  std::printf(
      "\n| rule not kept | wrong results marked | right results marked | wrong marked by no kept "
      "flag | right marked by no kept flag |\n|---|---|---|---|---|\n");
  for (const auto& [title, rule] : rules) {
    int wrong = 0, good = 0, wrong_alone = 0, good_alone = 0;
    for (const Result& r : results) {
      if (!rule(r)) continue;
      (right(r) ? good : wrong)++;
      if (!any_kept(r)) (right(r) ? good_alone : wrong_alone)++;
    }
    std::printf("| %s | %d | %d | %d | %d |\n", title.c_str(), wrong, good, wrong_alone,
                good_alone);
  }
}

void print_wear(const std::vector<Result>& results) {
  std::vector<double> printed, second, printed_both, second_both;
  for (const Result& r : results) {
    const bool p = r.ok, s = r.evidence && r.evidence->second_wear;
    if (p) printed.push_back(std::fabs(r.wear - r.worn));
    if (s) second.push_back(std::fabs(*r.evidence->second_wear * 100.0 - r.worn));
    if (p && s) {
      printed_both.push_back(printed.back());
      second_both.push_back(second.back());
    }
  }
  const auto row = [](const char* title, const std::vector<double>& v) {
    double sum = 0.0;
    int within = 0;
    for (double x : v) {
      sum += x;
      within += x <= 10.0;
    }
    std::printf("| %s | %zu | %.1f | %.1f | %.1f%% |\n", title, v.size(),
                v.empty() ? 0.0 : sum / static_cast<double>(v.size()), cw::median_or(v, 0.0),
                percent(within, static_cast<int>(v.size())));
  };
  std::printf(
      "\n| wear, points from the true worn share | results | mean error | median error | within "
      "10 points |\n|---|---|---|---|---|\n");
  row("printed wear rate, measured results", printed);
  row("second wear estimate, where it has one", second);
  row("printed wear rate, where both exist", printed_both);
  row("second wear estimate, where both exist", second_both);
}

double mean_of(const std::vector<double>& v) {
  double sum = 0.0;
  for (double x : v) sum += x;
  return v.empty() ? 0.0 : sum / static_cast<double>(v.size());
}

int within_of(const std::vector<double>& v, double points) {
  return static_cast<int>(std::count_if(v.begin(), v.end(), [&](double x) { return x <= points; }));
}

void print_verified(const std::vector<Result>& results) {
  std::map<std::string, std::vector<const Result*>> by_scenes;
  for (const Result& r : results) {
    by_scenes["all"].push_back(&r);
    by_scenes[r.scenes].push_back(&r);
  }
  std::printf(
      "\nVerified results (the count judged against the bars at least partly in the photo where "
      "the truth gives them):\n\n| scenes | photos | verified (coverage) | verified count right "
      "(precision) | printed count given | printed count right |\n|---|---|---|---|---|---|\n");
  for (const auto& [scenes, list] : by_scenes) {
    int n = 0, verified = 0, verified_right = 0, printed = 0, printed_right = 0;
    for (const Result* r : list) {
      ++n;
      if (r->verified) {
        ++verified;
        verified_right += *r->verified == r->truth_count;
      }
      if (r->ok) {
        ++printed;
        printed_right += r->printed - 1 == r->truth_count;
      }
    }
    std::printf("| %s | %d | %d (%.1f%%) | %d (%.1f%%) | %d (%.1f%%) | %d (%.1f%%) |\n",
                scenes.c_str(), n, verified, percent(verified, n), verified_right,
                percent(verified_right, verified), printed, percent(printed, n), printed_right,
                percent(printed_right, printed));
  }
  std::vector<double> verified_wear, printed_beside;
  int verified_without_wear = 0;
  for (const Result& r : results) {
    if (!r.verified) continue;
    if (!r.verified_wear) {
      ++verified_without_wear;
      continue;
    }
    verified_wear.push_back(std::fabs(*r.verified_wear - r.worn));
    if (r.ok) printed_beside.push_back(std::fabs(r.wear - r.worn));
  }
  std::printf(
      "\n| wear of the verified results, points from the true worn share | results | mean error | "
      "median error | within 10 points |\n|---|---|---|---|---|\n");
  const auto row = [](const char* title, const std::vector<double>& v) {
    std::printf("| %s | %zu | %.1f | %.1f | %.1f%% |\n", title, v.size(), mean_of(v),
                cw::median_or(v, 0.0), percent(within_of(v, 10.0), static_cast<int>(v.size())));
  };
  row("verified wear", verified_wear);
  row("printed wear rate of the same results", printed_beside);
  std::printf("\nVerified results without a verified wear: %d.\n", verified_without_wear);

  // The repaint list as the report wrote it for each year-later survey (--repaint-at 50).
  std::map<std::string, double> worn_of;  // survey/name -> true worn percent
  std::map<std::string, int> truly_worn;  // survey -> crossings truly at or above 50 %
  std::vector<std::string> surveys;
  for (const Result& r : results) {
    if (!r.later) continue;
    if (truly_worn.find(r.survey) == truly_worn.end()) surveys.push_back(r.survey);
    truly_worn[r.survey] += r.worn >= 50.0 ? 1 : 0;
  }
  int listed = 0, listed_worn = 0, listed_at_40 = 0, all_worn = 0;
  for (const std::string& ws : surveys) {
    all_worn += truly_worn[ws];
    const auto truth = table(ws + "/truth.csv");
    const auto list = table(ws + "/output/report/repaint.csv");
    if (!truth || !list) continue;
    std::map<std::string, double> worn;
    for (const auto& t : truth->rows) {
      const std::optional<double> share = decimal_cell(*truth, t, "worn_fraction");
      if (share) worn[cell_of(*truth, t, "name")] = *share * 100.0;
    }
    for (const auto& l : list->rows) {
      ++listed;
      const double w = worn[cell_of(*list, l, "name")];
      listed_worn += w >= 50.0 ? 1 : 0;
      listed_at_40 += w >= 40.0 ? 1 : 0;
    }
  }
  std::printf(
      "\nRepaint list at 50 %% on the %zu year-later surveys: %d rows; %d of the %d crossings "
      "truly worn to 50 %% are listed; %d of its rows (%.1f%%) are truly at or above 40 %%.\n",
      surveys.size(), listed, listed_worn, all_worn, listed_at_40, percent(listed_at_40, listed));
}

// The verified figures on real photos: LABELS against the report of WORKSPACE.
int real_figures(const std::string& labels_path, const std::string& ws) {
  const auto labels = table(labels_path);
  const auto report = table(ws + "/output/report/results.csv");
  if (!labels || !report) return 1;
  std::map<std::string, const std::vector<std::string>*> label_of;
  for (const auto& l : labels->rows) label_of[cell_of(*labels, l, "name")] = &l;
  int photos = 0, verified = 0, judged = 0, verified_right = 0, printed = 0, printed_judged = 0,
      printed_right = 0, no_crossing = 0, no_crossing_verified = 0, unlabelled = 0;
  int confusion[3][4] = {};  // eye class by verified wear class (3: no verified wear)
  for (const auto& row : report->rows) {
    if (cell_of(*report, row, "status") == "unreadable") continue;
    const auto it = label_of.find(cell_of(*report, row, "name"));
    if (it == label_of.end()) {
      ++unlabelled;
      continue;
    }
    const std::vector<std::string>& l = *it->second;
    ++photos;
    const bool crossing = cell_of(*labels, l, "crossing") != "no";
    const std::optional<long> truth = whole_cell(*labels, l, "stripes");
    const std::optional<long> v = whole_cell(*report, row, "verified_stripes");
    const bool ok = cell_of(*report, row, "status") == "ok";
    const std::optional<long> p = whole_cell(*report, row, "stripes");
    if (!crossing) {
      ++no_crossing;
      no_crossing_verified += v ? 1 : 0;
    }
    if (v) {
      ++verified;
      // A verified count on a photo without a crossing is wrong; one without a confident count
      // by eye cannot be judged.
      if (!crossing || truth) {
        ++judged;
        verified_right += crossing && truth && *v == *truth;
      }
    }
    if (ok && p) {
      ++printed;
      if (!crossing || truth) {
        ++printed_judged;
        printed_right += crossing && truth && *p - 1 == *truth;
      }
    }
    const std::optional<double> eye = decimal_cell(*labels, l, "eye_wear");
    if (crossing && eye && *eye >= 0 && *eye <= 2 && v) {
      const std::optional<double> w = decimal_cell(*report, row, "verified_wear_percent");
      const int cls = !w ? 3 : *w < 25.0 ? 0 : *w < 50.0 ? 1 : 2;
      ++confusion[static_cast<int>(*eye)][cls];
    }
  }
  std::printf("Real photos: %d labelled (%d rows without a label left out)\n\n", photos,
              unlabelled);
  std::printf(
      "| count | photos with one | of all photos | judged (confident or no crossing) | right |\n"
      "|---|---|---|---|---|\n");
  std::printf("| verified | %d | %.1f%% | %d | %d (%.1f%%) |\n", verified,
              percent(verified, photos), judged, verified_right, percent(verified_right, judged));
  std::printf("| printed alone | %d | %.1f%% | %d | %d (%.1f%%) |\n", printed,
              percent(printed, photos), printed_judged, printed_right,
              percent(printed_right, printed_judged));
  std::printf("\nPhotos without a crossing: %d; with a verified result: %d (none should be).\n",
              no_crossing, no_crossing_verified);
  std::printf(
      "\nVerified wear against the wear by eye (verified results with a class by eye):\n\n"
      "| by eye | verified below 25 %% | 25 to 50 %% | 50 %% and above | no verified wear |\n"
      "|---|---|---|---|---|\n");
  const char* eye_names[] = {"below 25 %", "25 to 50 %", "50 % and above"};
  int agree = 0, with_wear = 0;
  for (int e = 0; e < 3; ++e) {
    std::printf("| %s | %d | %d | %d | %d |\n", eye_names[e], confusion[e][0], confusion[e][1],
                confusion[e][2], confusion[e][3]);
    for (int c = 0; c < 3; ++c) with_wear += confusion[e][c];
    agree += confusion[e][e];
  }
  std::printf("\nThe verified wear's class agrees with the eye on %d of %d (%.1f%%).\n", agree,
              with_wear, percent(agree, with_wear));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  constexpr const char* kUsage =
      "usage: crosswalk_flag_figures WORKSPACE...\n"
      "       crosswalk_flag_figures --real LABELS_CSV WORKSPACE\n"
      "       crosswalk_flag_figures --help | --version\n"
      "  Counts, over generated workspaces that have been run and reported, how often the\n"
      "  printed count and the second opinion are right and the right and wrong results each\n"
      "  review flag marks, and the verified results' coverage and precision; with --real, the\n"
      "  verified results of a run on real photos against their labels.\n";
  if (argc == 2 && cw::standard_option(argv[1]) == cw::StandardOption::kHelp) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc == 2 && cw::standard_option(argv[1]) == cw::StandardOption::kVersion) {
    cw::write_version(std::cout, kProgram);
    return 0;
  }
  if (argc == 4 && std::string(argv[1]) == "--real") return real_figures(argv[2], argv[3]);
  bool unknown_option = false;
  for (int a = 1; a < argc; ++a) unknown_option = unknown_option || argv[a][0] == '-';
  if (argc < 2 || unknown_option) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  std::vector<Result> results;
  for (int a = 1; a < argc; ++a) {
    if (!read_workspace(argv[a], results)) return 1;
  }
  std::printf("%d workspaces, %zu results\n\n", argc - 1, results.size());
  print_counts(results);
  const Judge count = [](const Result& r) { return r.count_right(); };
  const Judge both = [](const Result& r) { return r.right(); };
  print_flags(results, count, "the count (printed count right)");
  print_candidates(results, count);
  print_flags(results, both, "the count and the wear (wear within 10 points)");
  print_candidates(results, both);
  print_wear(results);
  print_verified(results);
  return 0;
}

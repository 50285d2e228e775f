// crosswalk_flag_figures: how well the review flags pick out wrong results, on generated
// workspaces whose truth is known.
//
//   crosswalk_flag_figures WORKSPACE...
//
// Each WORKSPACE was written by crosswalk_generate, run by crosswalk and reported on by
// crosswalk_report, so that it holds truth.csv and output/report/results.csv. A result is right
// when its printed count is the painted stripes plus one (the count rule on a standard crossing)
// and its wear rate is within 10 points of the true worn share. For every flag of the report,
// and for candidate rules the report does not use, it prints how many wrong and how many right
// results the flag marks, and the share of right results among those no kept flag marks.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/photo_header.h"
#include "tools/report/csv_reader.h"
#include "tools/report/earlier_survey.h"
#include "tools/report/report_files.h"
#include "tools/report/review_flags.h"

namespace {

struct Tally {
  int wrong = 0;
  int right = 0;
};

struct Result {
  bool right = false;
  bool ok = false;
  long stripes = 0;
  double wear = 0;
  std::string wear_text;
  std::optional<long> x_min, x_max;
  int width = 0;
  std::vector<bool> kept;  // one per flag of the report: raised
};

std::optional<cw::tools::CsvTable> table(const std::string& path) {
  const std::optional<std::string> text = cw::tools::read_whole_file(path);
  if (!text) {
    std::fprintf(stderr, "crosswalk_flag_figures: cannot read %s\n", path.c_str());
    return std::nullopt;
  }
  cw::tools::CsvReading r = cw::tools::read_csv(*text);
  if (!r.table) {
    std::fprintf(stderr, "crosswalk_flag_figures: %s line %d: %s\n", path.c_str(), r.problem.line,
                 r.problem.what.c_str());
  }
  return r.table;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: crosswalk_flag_figures WORKSPACE...\n");
    return 2;
  }
  // Candidate rules the report does not keep, judged beside its own flags.
  const std::vector<std::string> candidates = {"count below 3", "window at left or right edge",
                                               "wear 20+ points from the median"};
  std::vector<Tally> kept(cw::tools::kFlagCount), tried(candidates.size());
  Tally unflagged, flagged, all;
  int workspaces = 0;
  for (int a = 1; a < argc; ++a) {
    const std::string ws = argv[a];
    const auto truth = table(ws + "/truth.csv");
    const auto results = table(ws + "/output/report/results.csv");
    if (!truth || !results) return 1;
    ++workspaces;
    std::map<std::string, std::pair<long, double>> truth_of;  // stripes, worn percent
    for (const auto& row : truth->rows) {
      truth_of[row[0]] = {std::stol(row[1]), std::stod(row[4]) * 100.0};
    }
    const auto col = [&](const char* name) { return cw::tools::column_of(*results, name); };
    std::vector<Result> survey;
    for (const auto& row : results->rows) {
      const std::string status = row[static_cast<std::size_t>(col("status"))];
      if (status == "unreadable") continue;
      Result r;
      const std::string name = row[static_cast<std::size_t>(col("name"))];
      r.ok = status == "ok";
      if (r.ok) {
        r.stripes = std::stol(row[static_cast<std::size_t>(col("stripes"))]);
        r.wear_text = row[static_cast<std::size_t>(col("wear_percent"))];
        r.wear = *cw::tools::parse_decimal(r.wear_text);
      }
      const auto t = truth_of.find(name);
      r.right = r.ok && t != truth_of.end() && r.stripes == t->second.first + 1 &&
                std::fabs(r.wear - t->second.second) <= 10.0;
      const std::string x0 = row[static_cast<std::size_t>(col("x_min"))];
      const std::string x1 = row[static_cast<std::size_t>(col("x_max"))];
      if (!x0.empty()) r.x_min = std::stol(x0);
      if (!x1.empty()) r.x_max = std::stol(x1);
      if (auto h = cw::app::read_jpeg_header(ws + "/input/crosswalk/" + name + ".JPG")) {
        r.width = h->upright_width();
      }
      for (const cw::tools::FlagInfo& f : cw::tools::kFlagInfo) {
        const std::string cell = row[static_cast<std::size_t>(col(f.column))];
        r.kept.push_back(!cell.empty() && cell.rfind("not available", 0) != 0);
      }
      survey.push_back(r);
    }
    std::vector<double> wears;
    for (const Result& r : survey) {
      if (r.ok) wears.push_back(r.wear);
    }
    const double median_wear = wears.empty() ? 0.0 : median(wears);
    for (const Result& r : survey) {
      Tally& t_all = all;
      (r.right ? t_all.right : t_all.wrong)++;
      bool any = false;
      for (std::size_t f = 0; f < r.kept.size(); ++f) {
        if (!r.kept[f]) continue;
        any = true;
        (r.right ? kept[f].right : kept[f].wrong)++;
      }
      Tally& group = any ? flagged : unflagged;
      (r.right ? group.right : group.wrong)++;
      const bool edge =
          r.x_min && r.x_max && r.width > 0 && (*r.x_min <= 0 || *r.x_max >= r.width - 1);
      const bool marks[] = {r.ok && r.stripes < 3, edge,
                            r.ok && std::fabs(r.wear - median_wear) >= 20.0};
      for (std::size_t c = 0; c < candidates.size(); ++c) {
        if (marks[c]) (r.right ? tried[c].right : tried[c].wrong)++;
      }
    }
  }
  std::printf("%d workspaces, %d results: %d right, %d wrong\n\n", workspaces,
              all.right + all.wrong, all.right, all.wrong);
  std::printf("| flag | wrong results marked | right results marked |\n|---|---|---|\n");
  for (std::size_t f = 0; f < kept.size(); ++f) {
    std::printf("| %s | %d | %d |\n", cw::tools::kFlagInfo[f].title, kept[f].wrong, kept[f].right);
  }
  std::printf("| any kept flag | %d | %d |\n", flagged.wrong, flagged.right);
  for (std::size_t c = 0; c < candidates.size(); ++c) {
    std::printf("| (not kept) %s | %d | %d |\n", candidates[c].c_str(), tried[c].wrong,
                tried[c].right);
  }
  const int n = unflagged.right + unflagged.wrong;
  std::printf("\nUnflagged results: %d, of which %d right (%.1f%%)\n", n, unflagged.right,
              n > 0 ? 100.0 * unflagged.right / n : 0.0);
  return 0;
}

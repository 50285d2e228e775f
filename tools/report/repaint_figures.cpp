// crosswalk_repaint_figures: how much the repaint list is worth, on generated workspaces whose
// truth is known.
//
//   crosswalk_repaint_figures [--repaint-at PERCENT] KIND=WORKSPACE...
//
// Each WORKSPACE was written by crosswalk_generate, run by crosswalk and reported on by
// crosswalk_report with the same --repaint-at, so that it holds truth.csv and
// output/report/results.csv and repaint.csv. A crossing truly needs repainting when its true
// worn share is at or above the threshold. For the workspaces of each KIND (the label before
// '='), pooled, it prints the precision at 5, 10 and 20 of the list (of the first k rows of each
// survey's list, or all of them when it is shorter, the share that truly need repainting) and how
// many crossings that truly need repainting the list misses: for the list as the report writes
// it in repaint.csv (verified results by their verified wear), and for a list of every measured
// crossing whose printed wear reaches the threshold, as a baseline.

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/command_line.h"
#include "tools/report/csv_reader.h"
#include "tools/report/earlier_survey.h"
#include "tools/report/repaint_list.h"
#include "tools/report/wear_classes.h"

namespace {

constexpr const char* kProgram = "crosswalk_repaint_figures";
constexpr const char* kUsage =
    "usage: crosswalk_repaint_figures [--repaint-at PERCENT] KIND=WORKSPACE...\n"
    "       crosswalk_repaint_figures --help | --version\n"
    "  Measures, over generated workspaces that have been run and reported with the same\n"
    "  --repaint-at (default 50), the precision at 5, 10 and 20 of the repaint list against the\n"
    "  truth and the truly worn crossings it misses, for repaint.csv and for every measured\n"
    "  crossing by its printed wear, pooled per KIND.\n";

constexpr int kDepths[] = {5, 10, 20};

struct Tally {
  int surveys = 0;
  int listed = 0;
  int truly_worn = 0;
  int missed = 0;
  int hits[3] = {};  // truly worn among the first k rows, per depth
  int rows[3] = {};  // rows counted, per depth
};

struct KindTallies {
  std::string kind;
  Tally with_exclusion, without_exclusion;
};

std::optional<cw::tools::CsvTable> table(const std::string& path) {
  return cw::tools::read_csv_file(path, kProgram);
}

const std::string& cell(const cw::tools::CsvTable& t, const std::vector<std::string>& row,
                        const char* column) {
  static const std::string none;
  const int c = cw::tools::column_of(t, column);
  return c < 0 ? none : row[static_cast<std::size_t>(c)];
}

void count_list(const std::vector<std::string>& list, const std::set<std::string>& worn, Tally& t) {
  ++t.surveys;
  t.listed += static_cast<int>(list.size());
  t.truly_worn += static_cast<int>(worn.size());
  for (const std::string& name : worn) {
    if (std::find(list.begin(), list.end(), name) == list.end()) ++t.missed;
  }
  for (int d = 0; d < 3; ++d) {
    const std::size_t k = std::min(list.size(), static_cast<std::size_t>(kDepths[d]));
    t.rows[d] += static_cast<int>(k);
    for (std::size_t i = 0; i < k; ++i) t.hits[d] += worn.count(list[i]) > 0 ? 1 : 0;
  }
}

std::string precision(int hits, int rows) {
  if (rows == 0) return "–";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.1f %% (%d of %d)", 100.0 * hits / rows, hits, rows);
  return buf;
}

// One survey: false when its files cannot be read.
bool add_survey(const std::string& ws, double threshold, KindTallies& k) {
  const auto truth = table(ws + "/truth.csv");
  const auto results = table(ws + "/output/report/results.csv");
  const auto repaint = table(ws + "/output/report/repaint.csv");
  if (!truth || !results || !repaint) return false;

  std::set<std::string> worn;
  for (const auto& row : truth->rows) {
    const std::optional<double> share =
        cw::tools::parse_decimal(cell(*truth, row, "worn_fraction"));
    if (share && *share * 100.0 >= threshold) worn.insert(cell(*truth, row, "name"));
  }

  // The baseline: every measured crossing whose printed wear is at or above the threshold,
  // ranked by priority area (none here), wear and line as the list is.
  struct Candidate {
    cw::tools::RepaintRank rank;
    std::string name;
  };
  std::vector<Candidate> all;
  for (std::size_t i = 0; i < results->rows.size(); ++i) {
    const auto& row = results->rows[i];
    if (cell(*results, row, "status") != "ok") continue;
    const std::optional<double> wear =
        cw::tools::parse_decimal(cell(*results, row, "wear_percent"));
    if (!wear || *wear < threshold) continue;
    all.push_back({cw::tools::RepaintRank{false, *wear, static_cast<int>(i) + 1},
                   cell(*results, row, "name")});
  }
  std::stable_sort(all.begin(), all.end(), [](const Candidate& a, const Candidate& b) {
    return cw::tools::ranks_before(a.rank, b.rank);
  });
  std::vector<std::string> without;
  for (const Candidate& c : all) without.push_back(c.name);

  // The list itself is the report's: its rule lives in the report alone.
  std::vector<std::string> listed;
  for (const auto& row : repaint->rows) listed.push_back(cell(*repaint, row, "name"));
  count_list(listed, worn, k.with_exclusion);
  count_list(without, worn, k.without_exclusion);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && cw::standard_option(argv[1]) == cw::StandardOption::kHelp) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc == 2 && cw::standard_option(argv[1]) == cw::StandardOption::kVersion) {
    cw::write_version(std::cout, kProgram);
    return 0;
  }
  double threshold = cw::tools::kDefaultRepaintAtPercent;
  std::vector<std::pair<std::string, std::string>> surveys;  // kind, workspace
  for (int a = 1; a < argc; ++a) {
    const std::string arg = argv[a];
    if (arg == "--repaint-at" && a + 1 < argc) {
      const std::optional<double> p = cw::tools::parse_percentage(argv[++a]);
      if (!p) {
        std::fputs(kUsage, stderr);
        return 2;
      }
      threshold = *p;
      continue;
    }
    const std::size_t eq = arg.find('=');
    if (arg.empty() || arg[0] == '-' || eq == std::string::npos || eq == 0 ||
        eq + 1 == arg.size()) {
      std::fputs(kUsage, stderr);
      return 2;
    }
    surveys.emplace_back(arg.substr(0, eq), arg.substr(eq + 1));
  }
  if (surveys.empty()) {
    std::fputs(kUsage, stderr);
    return 2;
  }

  std::vector<KindTallies> kinds;
  for (const auto& [kind, ws] : surveys) {
    auto it = std::find_if(kinds.begin(), kinds.end(),
                           [&](const KindTallies& k) { return k.kind == kind; });
    if (it == kinds.end()) {
      kinds.push_back(KindTallies{kind, {}, {}});
      it = kinds.end() - 1;
    }
    if (!add_survey(ws, threshold, *it)) return 1;
  }

  std::printf(
      "Repaint at %g %%: a crossing truly needs repainting when its true worn share is "
      "at or above it.\n\n",
      threshold);
  std::printf(
      "| surveys | list | listed | precision at 5 | precision at 10 | precision at 20 "
      "| truly worn | missed |\n|---|---|---|---|---|---|---|---|\n");
  for (const KindTallies& k : kinds) {
    for (const bool excluded : {true, false}) {
      const Tally& t = excluded ? k.with_exclusion : k.without_exclusion;
      std::printf("| %s (%d) | %s | %d | %s | %s | %s | %d | %d |\n", k.kind.c_str(), t.surveys,
                  excluded ? "repaint.csv (verified)" : "printed wear, all", t.listed,
                  precision(t.hits[0], t.rows[0]).c_str(), precision(t.hits[1], t.rows[1]).c_str(),
                  precision(t.hits[2], t.rows[2]).c_str(), t.truly_worn, t.missed);
    }
  }
  return 0;
}

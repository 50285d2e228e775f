#include "tools/calibrate/outputs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "app/settings_reader.h"

namespace cw::calibrate {
namespace {

Settings settings(double gamma, int n, double s, double dif, double ssw, double wr, double sw,
                  bool json, bool image) {
  Settings x;
  x.gamma = gamma;
  x.num_morpho_iter = n;
  x.s_thresh = s;
  x.dif_white_line = dif;
  x.standard_white_width = ssw;
  x.width_ratio = wr;
  x.standard_white = sw;
  x.save_json = json;
  x.save_image = image;
  return x;
}

TEST(ConfigText, ReadsBackAsExactlyTheSameSettings) {
  const Settings cases[] = {
      settings(1.0, 1, 255.0, 0.2, 0.5, 0.5, 0.5, false, false),
      settings(0.1 + 0.2, 3, 157.5, 1.0 / 3.0, 0.7749999999999999, 0.775, 1e-7, true, false),
      settings(2.0, -2, -1.0, 0.0, 1e300, std::numeric_limits<double>::denorm_min(), 0.95, false,
               true),
  };
  for (const Settings& s : cases) {
    const std::string text = config_text(s);
    const Settings r = app::parse_settings(text, "config.json");
    EXPECT_EQ(r.gamma, s.gamma) << text;
    EXPECT_EQ(r.num_morpho_iter, s.num_morpho_iter) << text;
    EXPECT_EQ(r.s_thresh, s.s_thresh) << text;
    EXPECT_EQ(r.dif_white_line, s.dif_white_line) << text;
    EXPECT_EQ(r.standard_white_width, s.standard_white_width) << text;
    EXPECT_EQ(r.width_ratio, s.width_ratio) << text;
    EXPECT_EQ(r.standard_white, s.standard_white) << text;
    EXPECT_EQ(r.save_json, s.save_json) << text;
    EXPECT_EQ(r.save_image, s.save_image) << text;
    EXPECT_EQ(text.back(), '\n');
  }
  // The keys come in the usual order, one per line, so the file reads like a hand-written one.
  const std::string text = config_text(cases[0]);
  EXPECT_LT(text.find("\"gamma\""), text.find("\"num_morpho_iter\""));
  EXPECT_LT(text.find("\"standard_white\""), text.find("\"save_json\""));
  EXPECT_NE(text.find("\"num_morpho_iter\": 1,"), std::string::npos) << text;
  EXPECT_NE(text.find("\"s_thresh\": 255.0,"), std::string::npos) << text;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (std::size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
    out.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

// Every photo measured.
Tally tally(int photos, int agree, int wear_photos = 0, double wear_diff = 0.0, int miss = 0) {
  Tally t;
  t.photos = photos;
  t.agree = agree;
  t.measured = photos;
  t.miss = miss;
  t.wear_photos = wear_photos;
  t.wear_diff = wear_diff;
  t.wear_measured = wear_photos;
  t.wear_measured_diff = wear_diff;
  return t;
}

// A report of a search from poor settings to better ones over `cur`'s photos, decided by the
// rule from the figures given.
ReportData report_of(const Tally& cur, const Tally& fitted, const std::optional<Tally>& cv) {
  ReportData d;
  d.labels_path = "../input/labels.csv";
  d.photo_folder = "../input/crosswalk/";
  d.current = settings(1.0, 3, 255.0, 0.2, 0.5, 0.5, 0.5, false, true);
  d.searched = settings(1.0, 1, 80.0, 0.2, 0.5, 0.5, 0.5, false, true);
  SearchResult& s = d.search;
  s.current = Choice{candidate_of(d.current), cur, 0.0, 0.0};
  s.searched = Choice{candidate_of(d.searched), fitted, 0.0, 0.0};
  s.cross_validated = cv;
  s.folds = cv ? 5 : 1;
  s.recommendation = recommend(cur, cv, false);
  s.recommended = s.recommendation.change() ? s.searched : s.current;
  d.recommended = s.recommendation.change() ? d.searched : d.current;
  return d;
}

TEST(ReportText, TheCrossValidatedFigureLeadsAndTheRecommendationSaysWhy) {
  struct Case {
    const char* what;
    ReportData data;
    bool changed;
    std::vector<std::string> says;
  };
  const Case cases[] = {
      {"too few labels",
       report_of(tally(5, 0), tally(5, 5), std::nullopt),
       false,
       {"cross-validated               not computed: fewer than 8 labels",
        "searched settings, fitted        5 of 5",
        "Recommendation: Keep the current settings: with 5 photos labelled there is no "
        "cross-validation, so no change can be checked; label at least 3 more (8 in all). "}},
      {"not supported",
       report_of(tally(12, 3), tally(12, 9), tally(12, 4)),
       false,
       {"cross-validated (5 folds)        4 of 12",
        "Recommendation: Keep the current settings: settings chosen without a fold agree on 4 "
        "of 12 photos of that fold against 3 under the current settings, short of the margin "
        "of 2 more photos (2 photos or 10 % of the labelled photos, whichever is more). ",
        "Per photo under the searched settings (not recommended)"}},
      {"supported",
       report_of(tally(30, 10), tally(30, 18), tally(30, 13)),
       true,
       {"Recommendation: Change to the searched settings: settings chosen without a fold agree "
        "on 13 of 30 photos of that fold against 10 under the current settings, at least the "
        "margin of 3 more photos"}},
      {"more misses",
       report_of(tally(12, 3, 0, 0.0, 30), tally(12, 9), tally(12, 6, 0, 0.0, 33)),
       false,
       {"Recommendation: Keep the current settings: settings chosen without a fold agree on 6 "
        "of 12 photos of that fold against 3 under the current settings, but miss the labels "
        "by more in all (33 stripes against 30, an ERROR counting 6), so their exact hits are "
        "luck."}},
      {"by wear",
       report_of(tally(12, 4, 12, 240.0), tally(12, 6, 12, 60.0), tally(12, 4, 12, 120.0)),
       true,
       {"agree on as many photos of that fold as the current settings (4 of 12), with a mean "
        "wear difference 10.00 points smaller, at least the 5 points"}},
  };
  for (const Case& c : cases) {
    const std::string text = report_text(c.data);
    // The recommendation is one sentence, broken into lines of the report's width.
    std::string flat = text;
    std::replace(flat.begin(), flat.end(), '\n', ' ');
    for (const std::string& line : c.says) {
      EXPECT_NE(flat.find(line), std::string::npos) << c.what << ": " << line << "\n" << text;
    }
    for (const std::string& line : lines_of(text)) {
      // Prose (not a table row, which starts with two spaces) fits 90 columns.
      if (line.rfind("  ", 0) != 0) {
        EXPECT_LE(line.size(), 90u) << c.what << ": " << line;
      }
    }
    // The headline comes before the fitted figure, which is labelled as such.
    EXPECT_LT(text.find("  cross-validated"), text.find("  current settings")) << c.what;
    EXPECT_LT(text.find("  current settings"), text.find("  searched settings, fitted")) << c.what;
    const std::string morpho = c.changed
                                   ? "num_morpho_iter         3                      1          "
                                     "            1  (changed)\n"
                                   : "num_morpho_iter         3                      1          "
                                     "            3\n";
    EXPECT_NE(text.find(morpho), std::string::npos) << c.what << "\n" << text;
    EXPECT_NE(text.find("save_image              true                   true                   "
                        "true  (copied)"),
              std::string::npos)
        << c.what;
    EXPECT_EQ(text.find("Per photo under the searched settings") != std::string::npos, !c.changed)
        << c.what;
  }
}

TEST(ReportText, TheConsoleLeadsWithTheCrossValidatedAgreement) {
  const ReportData changed = report_of(tally(12, 2), tally(12, 8), tally(12, 6));
  EXPECT_EQ(console_summary(changed.search),
            "cross-validated: stripes agree on 6 of 12 labelled photos under settings chosen "
            "without them (current settings: 2; margin 2)\n"
            "fitted: the searched settings agree on 8 of the 12 photos they were chosen on\n"
            "recommended: Change to the searched settings: settings chosen without a fold agree "
            "on 6 of 12 photos of that fold against 2 under the current settings, at least the "
            "margin of 2 more photos (2 photos or 10 % of the labelled photos, whichever is "
            "more).\n");
  const ReportData few = report_of(tally(1, 0), tally(1, 1), std::nullopt);
  EXPECT_EQ(console_summary(few.search),
            "cross-validated: not computed, 1 photo labelled, fewer than 8 (current settings: 0 "
            "of 1)\n"
            "fitted: the searched settings agree on 1 of the 1 photos they were chosen on\n"
            "recommended: Keep the current settings: with 1 photo labelled there is no "
            "cross-validation, so no change can be checked; label at least 7 more (8 in all).\n");
}

}  // namespace
}  // namespace cw::calibrate

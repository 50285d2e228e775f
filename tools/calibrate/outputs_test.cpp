#include "tools/calibrate/outputs.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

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

TEST(ReportText, SaysPlainlyWhenTheLabelsAreTooFewOrTheFitDoesNotCarryOver) {
  ReportData d;
  d.labels_path = "../input/labels.csv";
  d.photo_folder = "../input/crosswalk/";
  d.current = settings(1.0, 3, 255.0, 0.2, 0.5, 0.5, 0.5, false, true);
  d.recommended = settings(1.0, 1, 60.0, 0.2, 0.5, 0.5, 0.5, false, true);
  d.search.current.candidate = candidate_of(d.current);
  d.search.recommended.candidate = candidate_of(d.recommended);
  d.search.current.tally.photos = 5;
  d.search.recommended.tally.photos = 5;
  d.search.recommended.tally.agree = 5;
  const std::string few = report_text(d);
  EXPECT_NE(few.find("Too few labels to trust the result: 5 labelled photos"), std::string::npos)
      << few;
  EXPECT_NE(few.find("num_morpho_iter         3                      1  (changed)"),
            std::string::npos)
      << few;
  EXPECT_NE(few.find("save_image              true                   true  (copied)"),
            std::string::npos)
      << few;

  d.search.current.tally.photos = 20;
  d.search.recommended.tally.photos = 20;
  d.search.recommended.tally.agree = 18;
  d.search.folds = 5;
  Tally cv;
  cv.photos = 20;
  cv.agree = 15;  // three fewer: more than a tenth of the photos
  d.search.cross_validated = cv;
  const std::string gap = report_text(d);
  EXPECT_EQ(gap.find("Too few labels"), std::string::npos);
  EXPECT_NE(gap.find("cross-validated (5 folds)"), std::string::npos) << gap;
  EXPECT_NE(gap.find("Caution: settings chosen without a fold's photos agree on 3 photos fewer"),
            std::string::npos)
      << gap;

  d.search.cross_validated->agree = 17;
  const std::string close = report_text(d);
  EXPECT_EQ(close.find("Caution"), std::string::npos);
  EXPECT_NE(close.find("can be expected to carry over"), std::string::npos) << close;
}

}  // namespace
}  // namespace cw::calibrate

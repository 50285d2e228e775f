#pragma once
// The two files the calibration writes: the recommended settings file and the report.

#include <string>
#include <vector>

#include "common/settings.h"
#include "tools/calibrate/search.h"

namespace cw::calibrate {

// A settings file holding all nine keys of `s` in the usual order, numbers written so that they
// read back as exactly the same doubles, ending in a line feed.
std::string config_text(const Settings& s);

// One labelled photo measured under the current, the recommended and the searched settings.
struct PhotoReport {
  Label label;
  Measurement current;
  Measurement recommended;
  Measurement searched;
};

// Everything the report tells.
struct ReportData {
  std::string labels_path;   // e.g. "../input/labels.csv"
  std::string photo_folder;  // e.g. "../input/crosswalk/"
  std::size_t photos_found = 0;
  std::vector<std::string> unlabelled;   // photo names without a label
  std::vector<std::string> unused_rows;  // "line 5: ..." for every label row not used
  Settings current;
  Settings searched;     // the search's choice, recommended or not
  Settings recommended;  // what config.json holds
  SearchResult search;
  std::vector<PhotoReport> photos;  // in label order
};

// The text of report.txt.
std::string report_text(const ReportData& d);

// One sentence, without a line break, saying what the calibration recommends and why, with the
// margin a change needs.
std::string recommendation_sentence(const SearchResult& s);

// The lines crosswalk_calibrate prints on standard output before the files it wrote: the
// cross-validated agreement first, then the current and the fitted ones, then the
// recommendation.
std::string console_summary(const SearchResult& s);

// The shortest decimal text that reads back as `v` ("0.6", "1.0", "255.0").
std::string number_text(double v);

// A measurement's count and rate as the results line prints them: the count, or "ERROR", and the
// wear-rate text, or "ERROR".
std::string printed_count(const Measurement& m);
std::string printed_rate(const Measurement& m);

}  // namespace cw::calibrate

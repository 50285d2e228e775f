#pragma once
// What the review server serves from the workspace: the report's page and files, the stage
// images the page shows or links, and the photos, each only by a name that its folder lists,
// never through a link that leads out of it; and the report's photos, read from its table.

#include <optional>
#include <string>
#include <vector>

namespace cw::review {

// The folders of a workspace, relative to the working folder of a run.
struct Folders {
  std::string report = "../output/report/";
  std::string output = "../output/";
  std::string photos = "../input/crosswalk/";
};

// What the report's review.json tells the server.
struct ReviewSettings {
  int classes = 0;                         // the report's wear classes, 1 to `classes`
  std::vector<std::string> class_ranges;   // what each holds, "under 25%", ...
  std::vector<std::string> stage_folders;  // the stage folders the page shows or links
};
// The settings, or nullopt with the reason in `problem`.
std::optional<ReviewSettings> read_review_settings(const Folders& folders, std::string& problem);

// What a GET path names.
struct Target {
  enum class Kind { kNone, kPage, kScript, kStyle, kFile, kChecks, kPhotos };
  Kind kind = Kind::kNone;
  std::string file;  // kFile: the path of the file to send
};
// `segments` as path_segments gives them: "/" and "/index.html" are the page, "/review-page/..."
// its script and style, "/api/checks" and "/api/photos" the interface, "/<report file>",
// "/thumbs/<stage>/<file>", "/<stage folder>/<file>" and "/photos/<file>" files. A file must be
// listed in its folder under exactly that name, be no hidden file, be a regular file and lie
// inside the folder once every link is followed; anything else is kNone.
Target resolve_get(const std::vector<std::string>& segments, const Folders& folders,
                   const ReviewSettings& settings);

// A photo of the report: a row of results.csv that is no unreadable line.
struct ReportPhoto {
  std::string name;
  int line = 0;  // of the results file
  std::string status;
  bool check = false;      // the row's check column says yes
  std::string photo_file;  // its file in the photo folder, empty when none is listed
};
// The report's photos in table order, or nullopt with the reason in `problem`.
std::optional<std::vector<ReportPhoto>> read_report_photos(const Folders& folders,
                                                           std::string& problem);

}  // namespace cw::review

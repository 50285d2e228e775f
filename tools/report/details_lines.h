#pragma once
// Reads the details file of a run, a line for each results line (locate/photo_details.h), and
// pairs each of its lines with the results line of the same number.

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "tools/report/results_lines.h"

namespace cw::tools {

// A count of the crossing's painted bars made in the whole photo, without the template window:
// the key "whole_photo" of a details line, or "whole_photo_learned", "whole_photo_strips" or
// "whole_photo_opinion" from a route of its own (which give a count and a reason, and what else
// they have).
struct WholePhotoCount {
  std::optional<int> count;        // bars found in the photo, those cut by its edge included
  std::optional<int> cut_by_edge;  // of them, the bars the photo's edge cuts
  std::optional<int> in_window;    // of them, the bars wholly inside the window; none without one
  // The found crossing's corners, clockwise from the top-left, in photo pixels; empty when none.
  std::vector<std::array<double, 2>> outline;
  std::string reason;  // why it has no count
  // Smaller counts that the route gives as well (the count along strips: those that many strips
  // give beside the count); empty in a details file from before it had them.
  std::vector<int> also_given;
  // The share of its variants, 0 to 1, that give the count (the second opinion in the whole
  // photo's band window); none where the route has no variants.
  std::optional<double> agreement;
};

// What the report takes from one photo's details line.
struct PhotoEvidence {
  std::optional<double> template_score;  // the best template's score under the run's measure
  std::optional<double> axis_angle;      // degrees, between -90 and 90
  std::optional<double> white_share;     // of the closed mask's pixels, 0 to 1
  // The second opinion, when the run got as far as the stretched window.
  bool second_opinion = false;
  std::optional<int> second_count;          // painted stripes
  std::optional<double> second_confidence;  // share of its variants backing the printed count
  std::optional<double> second_wear;        // share of the stripes' area without paint, 0 to 1
  std::string second_reason;                // why it has no count
  // The whole-photo search; none in a details file of a run that did not make it.
  std::optional<WholePhotoCount> whole_photo;
  std::optional<WholePhotoCount> whole_photo_learned;  // a second route, where the run has one
  std::optional<WholePhotoCount> whole_photo_strips;   // the count along strips across the bars
  // The second opinion's stages in the band of upright bars the whole-photo search found.
  std::optional<WholePhotoCount> whole_photo_opinion;
};

struct DetailsReading {
  bool file_read = false;  // the run left a details file and it could be read
  // One per results record, in their order: the evidence of its paired details line; none for an
  // unreadable results line and for every photo whose details line is missing or not its own.
  std::vector<std::optional<PhotoEvidence>> evidence;
  // What was wrong, once, with the number of the first line concerned and how many photos have
  // no details for it; empty when every readable results line has its details line.
  std::string warning;
};

// Pairs the lines of `text`, the details file at `path` (nullopt when it could not be read), with
// `records`, the results file's lines in order (every line, as parse_results_text gives them).
// Details line k belongs to results line k when it is a complete line (ending in "\n"), a JSON
// object, and its name is the results line's name with each byte outside well-formed UTF-8 read
// as U+FFFD (cw::valid_utf8). A line that does not parse leaves that photo without details; a
// name that does not match shows that the lines no longer pair, so it leaves that photo and
// every later one without details; so does a file that ends early. Lines beyond the results
// lines (a run stopped between a details line and its results line) are ignored.
DetailsReading read_details(const std::optional<std::string>& text, const std::string& path,
                            const std::vector<ResultRecord>& records);

}  // namespace cw::tools

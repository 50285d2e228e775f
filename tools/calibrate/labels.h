#pragma once
// The inspector's labels of a survey: true stripe count and, when known, wear per photo.

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace cw::calibrate {

// The labels file cannot be used at all (empty, or its first line is not the header).
class LabelsError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One labelled photo.
struct Label {
  std::string name;            // the photo's base name, as its results line shows it
  int stripes = 0;             // painted stripes the inspector counted, at least 1
  std::optional<double> wear;  // the inspector's wear estimate in percent, 0 to 100; unset when
                               // the row leaves it empty
  int line = 0;                // line of the row in the file, counted from 1 (the header)
};

// A row that is not used, or a label that matches no photo, and why.
struct LabelProblem {
  int line = 0;  // line in the file, counted from 1
  std::string message;
};

// The usable rows in file order, and every row that is not used.
struct LabelSheet {
  std::vector<Label> labels;
  std::vector<LabelProblem> problems;  // in line order
};

// The first line of a labels file.
inline constexpr const char* kLabelsHeader = "name,stripes,wear";

// Parses the text of a labels file: the header "name,stripes,wear", then one row per photo. A row
// has the name, the stripe count (a whole number from 1 to 999) and the wear estimate (a plain
// decimal from 0 to 100, or empty; the third field may be left out). Spaces and tabs around a
// field are dropped; a field may be enclosed in double quotes, "" standing for one quote inside.
// Blank lines are skipped. A malformed row is a problem and is not used; a name labelled on more
// than one row is a problem on each of its rows and none of them is used, since nothing tells
// which is meant. A leading UTF-8 byte-order mark and CR LF line ends are accepted. Throws
// LabelsError when the text is empty or its first line is not the header.
LabelSheet parse_labels(const std::string& text);

// A label together with the photo it names.
struct LabelledPhoto {
  Label label;
  std::size_t photo = 0;  // index into the photo list given to match_labels
};

// The labels matched to the photos found, in label order.
struct LabelMatch {
  std::vector<LabelledPhoto> photos;
  std::vector<LabelProblem> problems;   // labels that name no photo, or two photos
  std::vector<std::string> unlabelled;  // photo names without a label, in photo order
};

// Matches labels to photo base names exactly (letter case counts). A label naming no photo, or a
// name two photos share (a.JPG and a.jpg), is a problem and is not used.
LabelMatch match_labels(const std::vector<Label>& labels,
                        const std::vector<std::string>& photo_names);

}  // namespace cw::calibrate

#pragma once
// Reads the results lines and corner files of a run and builds the review page and the CSV table.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cw::tools {

// Fixed paths, relative to the working folder the main program runs in.
inline constexpr const char* kOutputRoot = "../output/";
inline constexpr const char* kResultsPath = "../output/results.txt";
inline constexpr const char* kSettingsPath = "../input/config.json";
inline constexpr const char* kReportFolder = "../output/report/";
inline constexpr const char* kCornerFolder = "json_detected(after)";

// How one results line was read.
enum class RecordStatus {
  kOk,          // a stripe count and a wear rate
  kError,       // the "ERROR" line of a photo that could not be measured
  kUnreadable,  // not a line the main program writes
};

// "ok", "error" or "unreadable": the status column of the CSV table.
const char* status_text(RecordStatus status);

// One line of the results file.
struct ResultRecord {
  int line_number = 0;  // 1-based line in the results file
  RecordStatus status = RecordStatus::kUnreadable;
  // The photo's base name; for an unreadable line the whole raw line (without its line end).
  std::string name;
  std::string stripes_text;   // the count as printed, padding removed; empty unless kOk
  std::string wear_text;      // the rate as printed ("0", "12.3"), no padding, no "%"; idem
  std::int64_t stripes = 0;   // valid when kOk
  double wear_percent = 0.0;  // valid when kOk; the integer 0 and 0.0 both read as 0
};

// Parses one line as the main program writes it:
//   name + " => 横断歩道本数:" + count (right-aligned in 3) + "本" + U+3000 + "摩耗率:" +
//   rate (right-aligned in 6) + "%"
// or name + " => 横断歩道本数:ERROR本" + U+3000 + "摩耗率:ERROR " (the final space may be missing).
// The labels are searched from the right end, so a name may itself hold " => " or the labels.
// `line` holds no line end. Anything else gives kUnreadable with the raw text as the name.
ResultRecord parse_results_line(std::string_view line, int line_number);

// Splits the whole results file into lines and parses each one; no line is dropped. Lines end in
// LF or CR LF; a final line without a line end still counts; a leading UTF-8 byte order mark is
// skipped. An empty line in the middle is an unreadable record.
std::vector<ResultRecord> parse_results_text(std::string_view text);

// The crop window as its corner file gives it, in photo pixels; x_max and y_max are the window's
// excluded ends.
struct WindowCorners {
  std::int64_t x_min = 0;
  std::int64_t y_min = 0;
  std::int64_t x_max = 0;
  std::int64_t y_max = 0;
};

// Reads a corner file: a JSON list of {"x", "y"} integer records, clockwise from the top-left.
// x_min, y_min come from the first record, x_max, y_max from the third (bottom-right).
// nullopt when the text is not such a list of at least three records.
std::optional<WindowCorners> parse_corner_file(std::string_view text);

// The settings file as it stands, for display.
struct SettingEntry {
  std::string key;
  std::string value;  // the value as compact JSON text
};
struct SettingsView {
  enum class State { kMissing, kUnreadable, kReady };
  State state = State::kMissing;
  std::string problem;                // why it could not be read (kUnreadable)
  std::vector<SettingEntry> entries;  // in file order (kReady)
};
// `text` is nullopt when the file does not exist or cannot be opened.
SettingsView read_settings(const std::optional<std::string>& text);

// Text made safe for HTML element content and quoted attribute values: & < > " ' replaced.
std::string html_escape(std::string_view text);

// `text` with every byte that is not part of a well-formed UTF-8 sequence, and every control
// character other than tab, replaced by U+FFFD, so that any name can be shown.
std::string displayable_text(std::string_view text);

// Percent-encodes one path segment: every byte other than A-Z a-z 0-9 - . _ ~ becomes %XX
// (upper-case hex), so the URL names exactly the bytes of the file name.
std::string url_encode_segment(std::string_view segment);

// One CSV field per RFC 4180: quoted, with inner quotes doubled, when it holds a comma, a quote,
// CR or LF; otherwise unchanged.
std::string csv_field(std::string_view text);

// True when `name` can be the base name of a file in a stage folder (non-empty, no '/', no NUL).
// Images and corner files are looked up only for such names.
bool usable_as_file_name(std::string_view name);

// A stage whose image is shown in each row as a thumbnail.
struct ThumbStage {
  const char* folder;   // stage folder under the output root, e.g. "img_PCA"
  const char* caption;  // what the image shows
  int max_side;         // the thumbnail fits a square of this many pixels
};
inline constexpr std::array<ThumbStage, 3> kThumbStages = {{
    {"img_detected(after)", "photo with window", 320},
    {"img_PCA", "mask and axis", 160},
    {"img_width", "crossing ends", 160},
}};
// Stages whose full-size images are only linked from each row.
inline constexpr std::array<const char*, 4> kLinkedStages = {
    {"img_detected", "img_transformed", "img_hsv", "img_gray"}};

// Page-relative URL of a thumbnail, "thumbs/<folder>/<name>.jpg", each segment percent-encoded.
std::string thumbnail_url(std::string_view folder, std::string_view name);
// Page-relative URL of a full-size stage image, "../<folder>/<name>.jpg", encoded likewise.
std::string stage_image_url(std::string_view folder, std::string_view name);

// What became of one stage image of a row.
struct Thumbnail {
  enum class State {
    kMissing,     // no stage image on disk
    kUnreadable,  // the stage image could not be decoded
    kNotWritten,  // the thumbnail could not be written
    kReady,       // the thumbnail is at thumbnail_url(folder, name)
  };
  State state = State::kMissing;
  int width = 0;  // thumbnail size in pixels (kReady)
  int height = 0;
};

// One row of the page and of the CSV table.
struct ReportRow {
  ResultRecord record;
  enum class CornerState { kMissing, kUnreadable, kReady };
  CornerState corner_state = CornerState::kMissing;
  WindowCorners corners;                              // valid when kReady
  std::array<Thumbnail, kThumbStages.size()> thumbs;  // in the order of kThumbStages
  std::vector<std::string> linked_stages;             // folders of kLinkedStages whose image exists
};

// Figures for the top of the page.
struct Summary {
  int photos = 0;  // every results line
  int measured = 0;
  int errors = 0;
  int unreadable = 0;
  std::array<int, 10> wear_histogram{};  // measured photos per 10-point bin of wear rate
};
// The histogram bin of a wear rate: 0 for [0, 10), ..., 8 for [80, 90), 9 for 90 and above.
int wear_bin(double wear_percent);
Summary summarize(const std::vector<ResultRecord>& records);

// The page's default row order as indices into `records`: measured lines first, worst (highest)
// wear first; then the ERROR lines; then the unreadable lines. Ties keep the file order.
std::vector<std::size_t> default_order(const std::vector<ResultRecord>& records);

// The CSV table, one row per results line in file order, with the header
// name,stripes,wear_percent,status,x_min,y_min,x_max,y_max; UTF-8, CR LF line ends. Cells that
// do not apply (the numbers of an ERROR line, corners without a corner file) are empty.
std::string build_csv(const std::vector<ReportRow>& rows);

// The self-contained review page: no network access, no external scripts, styles or fonts.
// `rows` in results-file order. Every row is a <tr data-row="<line number>"> element, present in
// the markup itself, so the page shows all rows without script.
std::string build_page(const std::vector<ReportRow>& rows, const SettingsView& settings);

}  // namespace cw::tools

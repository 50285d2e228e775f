#pragma once
// The inspector's checks by eye: one line per photo in "checks.csv" beside the report, the
// latest entry standing. The review server writes the file; the report and the calibration read
// it. Pure text in, text out: the callers do the reading and the durable writing.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cw::tools {

// What the inspector saw on the photo.
enum class Verdict { kRepaint, kSound, kNoCrossing, kCannotTell };

// "repaint", "sound", "no crossing", "cannot tell": the words of the file and the interface.
const char* verdict_text(Verdict v);
std::optional<Verdict> parse_verdict(std::string_view text);

// Limits of an entry: the painted bars counted, and the note in characters (code points).
inline constexpr int kMaxCheckedStripes = 99;
inline constexpr std::size_t kMaxNoteCharacters = 500;

struct Check {
  std::string name;  // the photo's name, as its results line shows it
  Verdict verdict = Verdict::kCannotTell;
  std::optional<int> stripes;     // painted bars counted, 0 to kMaxCheckedStripes
  std::optional<int> wear_class;  // the report's wear class, 1 for the lowest
  std::string note;               // one line, at most kMaxNoteCharacters
  std::string checked_at;         // UTC, "2027-01-04T09:30:00Z"
  int line = 0;                   // where parse_checks found it; 0 for a new check
};

// The file's name in the report's folder.
inline constexpr const char* kChecksFileName = "checks.csv";
inline constexpr const char* kChecksHeader = "name,verdict,stripes,wear_class,note,checked_at";

// A line of the file that is not a check, kept as it is so that the inspector can mend it.
struct BadLine {
  int line = 0;      // 1-based, the header being line 1
  std::string what;  // why it is not a check
};

struct ChecksReading {
  std::vector<Check> checks;       // one per name, in the order of their first line
  std::vector<BadLine> bad_lines;  // in line order
};

// Parses the text of checks.csv: the header, then one line per check. A field may be quoted,
// with "" for a quote inside; CR LF line ends, a byte order mark and blank lines are accepted.
// Where a name has more than one line the last one stands, in the place of the first. An empty
// text holds no check.
ChecksReading parse_checks(std::string_view text);

// "checks.csv line 4: <what>" for the first bad line; empty when there is none.
std::string bad_line_message(const std::string& path, const ChecksReading& reading);

// The file's text for `checks`: the header and one line per check, LF line ends.
std::string checks_text(const std::vector<Check>& checks);

// Puts `check` in place of the check of the same name, or after the others.
void put_check(std::vector<Check>& checks, Check check);
// Removes the check of `name`; false when there was none.
bool clear_check(std::vector<Check>& checks, std::string_view name);

// Why a note cannot be stored (over the limit, not one line of text), or nullopt.
std::optional<std::string> note_problem(std::string_view note);
// Why a count cannot be stored, or nullopt.
std::optional<std::string> stripes_problem(long long stripes);
// Why a class cannot be stored with `class_count` classes, or nullopt.
std::optional<std::string> wear_class_problem(long long wear_class, int class_count);

// The check of `name`, or nullptr.
const Check* find_check(const std::vector<Check>& checks, std::string_view name);

}  // namespace cw::tools

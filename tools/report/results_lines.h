#pragma once
// Reads the lines of a run's results file.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace cw::tools {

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

}  // namespace cw::tools

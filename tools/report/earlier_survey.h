#pragma once
// Reads the CSV table of an earlier survey for the comparison: the table this report writes, or
// any table with at least the columns name, wear_percent and status.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/report/pairing.h"

namespace cw::tools {

struct EarlierCrossing {
  int line = 0;  // line of the table the row starts on
  std::string name;
  std::string status;              // "ok" or "error"
  std::string wear_text;           // as written; empty unless measured
  std::optional<double> wear;      // measured rows with a wear rate
  std::optional<LatLon> position;  // from latitude and longitude, when the table has them
  std::string taken;               // from taken, when the table has it
};

struct EarlierReading {
  std::optional<std::vector<EarlierCrossing>> crossings;  // rows of status unreadable left out
  std::string problem;  // one message naming the file and the column or line; set on failure
};

// Parses the table. Fails when it is not a CSV table, lacks one of the three columns, or a row
// holds a status other than ok, error and unreadable, a wear_percent of an ok row that is not a
// number, or a position that is half given, not a number or out of range. `path` names the file
// in the message.
EarlierReading parse_earlier_survey(std::string_view text, const std::string& path);
// Reads the whole file first; a file that cannot be read fails with a message naming it.
EarlierReading read_earlier_survey(const std::string& path);

// A number written in decimal, the whole text of `text`; nullopt for anything else.
std::optional<double> parse_decimal(std::string_view text);

}  // namespace cw::tools

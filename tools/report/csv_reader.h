#pragma once
// Reads a CSV table as RFC 4180 writes it, for tables that other programs or earlier reports
// wrote.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cw::tools {

struct CsvTable {
  std::vector<std::string> header;             // the first record
  std::vector<std::vector<std::string>> rows;  // the records after it, in file order
  std::vector<int> row_lines;                  // the line each row starts on, 1-based
};

// What is wrong with a text that is not such a table.
struct CsvProblem {
  int line = 0;  // where it was found, 1-based
  std::string what;
};

// Fields separated by commas, records by CR LF or LF; a field in double quotes may hold commas,
// line ends and doubled quotes. A leading UTF-8 byte order mark is skipped; a final line end is
// optional; blank lines are skipped. Every record must have as many fields as the header.
// Gives the table, or the problem of the first record that breaks these rules.
struct CsvReading {
  std::optional<CsvTable> table;
  CsvProblem problem;  // when there is no table
};
CsvReading read_csv(std::string_view text);

// One record of such a text, from `pos`: its fields, or the problem that stops it. `pos` moves
// past the record's line end and `line` (1-based) past the line ends it crosses; a quoted field
// may hold some. The record on one line of a file read line by line is read the same way.
struct CsvRecord {
  std::vector<std::string> fields;
  std::optional<CsvProblem> problem;
};
CsvRecord read_csv_record(std::string_view text, std::size_t& pos, int& line);

// Position of `name` in the header, or -1.
int column_of(const CsvTable& table, std::string_view name);

}  // namespace cw::tools

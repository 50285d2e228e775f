#pragma once
// What the figure programs share: their standard options, the CSV tables they read from the
// workspaces and the few figures every table of theirs is made of.

#include <optional>
#include <string>
#include <vector>

#include "tools/report/csv_reader.h"

namespace cw::figures {

// --help or --version as the only argument: writes the usage or "<program> <version>" on
// standard output and gives the exit status 0; nullopt for any other command line.
std::optional<int> answer_standard_option(int argc, char** argv, const char* program,
                                          const char* usage);

// The table in the file at `path`: nullopt, after one line on standard error that begins with
// `program` and names the file (and the line where it breaks the rules), when it cannot be read
// or is no such table.
std::optional<tools::CsvTable> read_table(const std::string& path, const char* program);

// The cell of `row` under `column`; empty where the table has no such column.
const std::string& cell_of(const tools::CsvTable& table, const std::vector<std::string>& row,
                           const char* column);
// The cell as a decimal number; nullopt where it is empty or no number.
std::optional<double> decimal_cell(const tools::CsvTable& table,
                                   const std::vector<std::string>& row, const char* column);
// The cell as a whole number from 0 to a million, the fraction dropped; nullopt otherwise.
std::optional<long> whole_cell(const tools::CsvTable& table, const std::vector<std::string>& row,
                               const char* column);

// `part` of `whole` in percent; 0 for a whole of 0.
double percent(int part, int whole);

}  // namespace cw::figures

#include "tools/figures/figure_inputs.h"

#include <algorithm>
#include <cstdio>
#include <iostream>

#include "common/command_line.h"
#include "tools/report/earlier_survey.h"
#include "tools/report/report_files.h"

namespace cw::figures {

std::optional<int> answer_standard_option(int argc, char** argv, const char* program,
                                          const char* usage) {
  if (argc != 2) return std::nullopt;
  const StandardOption option = standard_option(argv[1]);
  if (option == StandardOption::kHelp) {
    std::fputs(usage, stdout);
    return 0;
  }
  if (option == StandardOption::kVersion) {
    write_version(std::cout, program);
    return 0;
  }
  return std::nullopt;
}

std::optional<tools::CsvTable> read_table(const std::string& path, const char* program) {
  const std::optional<std::string> text = tools::read_whole_file(path);
  if (!text) {
    std::fprintf(stderr, "%s: cannot read %s\n", program, path.c_str());
    return std::nullopt;
  }
  tools::CsvReading r = tools::read_csv(*text);
  if (!r.table) {
    std::fprintf(stderr, "%s: %s line %d: %s\n", program, path.c_str(), r.problem.line,
                 r.problem.what.c_str());
  }
  return r.table;
}

const std::string& cell_of(const tools::CsvTable& table, const std::vector<std::string>& row,
                           const char* column) {
  static const std::string none;
  const int c = tools::column_of(table, column);
  return c < 0 ? none : row[static_cast<std::size_t>(c)];
}

std::optional<double> decimal_cell(const tools::CsvTable& table,
                                   const std::vector<std::string>& row, const char* column) {
  return tools::parse_decimal(cell_of(table, row, column));
}

std::optional<long> whole_cell(const tools::CsvTable& table, const std::vector<std::string>& row,
                               const char* column) {
  const std::optional<double> v = decimal_cell(table, row, column);
  if (!v || *v < 0 || *v > 1e6) return std::nullopt;
  return static_cast<long>(*v);
}

double percent(int part, int whole) { return whole > 0 ? 100.0 * part / whole : 0.0; }

}  // namespace cw::figures

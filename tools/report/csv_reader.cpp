#include "tools/report/csv_reader.h"

namespace cw::tools {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

}  // namespace

CsvRecord read_csv_record(std::string_view text, std::size_t& i, int& line) {
  CsvRecord record;
  const int record_line = line;
  std::string field;
  for (;;) {
    if (i < text.size() && text[i] == '"') {
      ++i;
      for (;;) {
        if (i >= text.size()) {
          record.problem = CsvProblem{record_line, "a quoted field is not closed"};
          return record;
        }
        if (text[i] == '"') {
          if (i + 1 < text.size() && text[i + 1] == '"') {
            field += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        if (text[i] == '\n') ++line;
        field += text[i++];
      }
      if (i < text.size() && text[i] != ',' && text[i] != '\n' &&
          !(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) {
        record.problem = CsvProblem{line, "text follows a closing quote"};
        return record;
      }
    } else {
      while (i < text.size() && text[i] != ',' && text[i] != '\n' &&
             !(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) {
        if (text[i] == '"') {
          record.problem = CsvProblem{line, "a quote inside an unquoted field"};
          return record;
        }
        field += text[i++];
      }
    }
    record.fields.push_back(std::move(field));
    field.clear();
    if (i < text.size() && text[i] == ',') {
      ++i;
      continue;
    }
    if (i < text.size()) i += text[i] == '\r' ? 2 : 1;  // the record's line end
    ++line;
    return record;
  }
}

CsvReading read_csv(std::string_view text) {
  CsvReading reading;
  if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
    text.remove_prefix(kByteOrderMark.size());
  }
  std::vector<std::vector<std::string>> records;
  std::vector<int> lines;
  int line = 1;
  std::size_t i = 0;
  while (i < text.size()) {
    // A blank line holds no record.
    if (text[i] == '\n' || (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) {
      i += text[i] == '\r' ? 2 : 1;
      ++line;
      continue;
    }
    const int record_line = line;
    CsvRecord record = read_csv_record(text, i, line);
    if (record.problem) {
      reading.problem = *record.problem;
      return reading;
    }
    records.push_back(std::move(record.fields));
    lines.push_back(record_line);
  }
  if (records.empty()) {
    reading.problem = {1, "the file is empty"};
    return reading;
  }
  CsvTable table;
  table.header = std::move(records[0]);
  for (std::size_t r = 1; r < records.size(); ++r) {
    if (records[r].size() != table.header.size()) {
      reading.problem = {lines[r], std::to_string(records[r].size()) +
                                       " fields where the header has " +
                                       std::to_string(table.header.size())};
      return reading;
    }
    table.rows.push_back(std::move(records[r]));
    table.row_lines.push_back(lines[r]);
  }
  reading.table = std::move(table);
  return reading;
}

int column_of(const CsvTable& table, std::string_view name) {
  for (std::size_t i = 0; i < table.header.size(); ++i) {
    if (table.header[i] == name) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace cw::tools

#include "tools/report/checks_file.h"

#include <algorithm>

#include "common/utf8_text.h"
#include "tools/report/csv_reader.h"
#include "tools/report/text_encoding.h"

namespace cw::tools {

namespace {

// A whole number of at most two digits, as the file writes counts and classes.
std::optional<long long> small_number(const std::string& text) {
  if (text.empty() || text.size() > 2) return std::nullopt;
  long long v = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
  }
  return v;
}

// The check of one line, or why the line is none.
std::optional<Check> check_of(const std::vector<std::string>& v, std::string& problem) {
  if (v.size() != 6) {
    problem = "has " + std::to_string(v.size()) + " fields, not 6";
    return std::nullopt;
  }
  Check c;
  c.name = v[0];
  if (c.name.empty()) {
    problem = "has no name";
    return std::nullopt;
  }
  const std::optional<Verdict> verdict = parse_verdict(v[1]);
  if (!verdict) {
    problem =
        "has the verdict \"" + v[1] + "\", not one of repaint, sound, no crossing, cannot tell";
    return std::nullopt;
  }
  c.verdict = *verdict;
  if (!v[2].empty()) {
    const std::optional<long long> n = small_number(v[2]);
    std::optional<std::string> why =
        n ? stripes_problem(*n) : std::optional<std::string>("the count is no whole number");
    if (why) {
      problem = "stripes \"" + v[2] + "\": " + *why;
      return std::nullopt;
    }
    c.stripes = static_cast<int>(*n);
  }
  if (!v[3].empty()) {
    const std::optional<long long> n = small_number(v[3]);
    if (!n || *n < 1) {
      problem = "wear_class \"" + v[3] + "\" is no class (a whole number from 1)";
      return std::nullopt;
    }
    c.wear_class = static_cast<int>(*n);
  }
  if (std::optional<std::string> why = note_problem(v[4])) {
    problem = "note: " + *why;
    return std::nullopt;
  }
  c.note = v[4];
  c.checked_at = v[5];
  return c;
}

}  // namespace

const char* verdict_text(Verdict v) {
  switch (v) {
    case Verdict::kRepaint:
      return "repaint";
    case Verdict::kSound:
      return "sound";
    case Verdict::kNoCrossing:
      return "no crossing";
    case Verdict::kCannotTell:
      break;
  }
  return "cannot tell";
}

std::optional<Verdict> parse_verdict(std::string_view text) {
  for (const Verdict v :
       {Verdict::kRepaint, Verdict::kSound, Verdict::kNoCrossing, Verdict::kCannotTell}) {
    if (text == verdict_text(v)) return v;
  }
  return std::nullopt;
}

ChecksReading parse_checks(std::string_view text) {
  ChecksReading r;
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  int line_number = 0;
  bool header_seen = false;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    ++line_number;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!header_seen) {
      header_seen = true;
      if (line != kChecksHeader) {
        r.bad_lines.push_back({line_number, std::string("is not the header ") + kChecksHeader});
      }
      continue;
    }
    if (line.find_first_not_of(" \t") == std::string_view::npos) continue;
    std::size_t pos = 0;
    int record_line = line_number;
    const CsvRecord fields = read_csv_record(line, pos, record_line);
    std::string problem = fields.problem ? fields.problem->what : std::string();
    std::optional<Check> c;
    if (problem.empty()) c = check_of(fields.fields, problem);
    if (!c) {
      r.bad_lines.push_back({line_number, problem});
      continue;
    }
    c->line = line_number;
    put_check(r.checks, std::move(*c));
  }
  return r;
}

std::string bad_line_message(const std::string& path, const ChecksReading& reading) {
  if (reading.bad_lines.empty()) return {};
  const BadLine& b = reading.bad_lines.front();
  std::string out = path + " line " + std::to_string(b.line) + " " + b.what;
  if (reading.bad_lines.size() > 1) {
    out += " (and " + std::to_string(reading.bad_lines.size() - 1) + " more bad lines)";
  }
  return out;
}

std::string checks_text(const std::vector<Check>& checks) {
  std::string out = std::string(kChecksHeader) + "\n";
  for (const Check& c : checks) {
    out += csv_field(c.name) + ',' + csv_field(verdict_text(c.verdict)) + ',';
    if (c.stripes) out += std::to_string(*c.stripes);
    out += ',';
    if (c.wear_class) out += std::to_string(*c.wear_class);
    out += ',' + csv_field(c.note) + ',' + csv_field(c.checked_at) + '\n';
  }
  return out;
}

void put_check(std::vector<Check>& checks, Check check) {
  const auto it = std::find_if(checks.begin(), checks.end(),
                               [&](const Check& c) { return c.name == check.name; });
  if (it != checks.end()) {
    *it = std::move(check);
  } else {
    checks.push_back(std::move(check));
  }
}

bool clear_check(std::vector<Check>& checks, std::string_view name) {
  const auto it =
      std::find_if(checks.begin(), checks.end(), [&](const Check& c) { return c.name == name; });
  if (it == checks.end()) return false;
  checks.erase(it);
  return true;
}

std::optional<std::string> note_problem(std::string_view note) {
  std::size_t characters = 0;
  for (std::size_t i = 0; i < note.size();) {
    const std::size_t n = utf8_sequence_length(note, i);
    if (n == 0) return std::string("the note is not UTF-8 text");
    if (n == 1 && (static_cast<unsigned char>(note[i]) < 0x20 || note[i] == 0x7F)) {
      return std::string("the note must be one line of text, without control characters");
    }
    i += n;
    ++characters;
  }
  if (characters > kMaxNoteCharacters) {
    return "the note has " + std::to_string(characters) + " characters, more than " +
           std::to_string(kMaxNoteCharacters);
  }
  return std::nullopt;
}

std::optional<std::string> stripes_problem(long long stripes) {
  if (stripes < 0 || stripes > kMaxCheckedStripes) {
    return "the count must be a whole number from 0 to " + std::to_string(kMaxCheckedStripes);
  }
  return std::nullopt;
}

std::optional<std::string> wear_class_problem(long long wear_class, int class_count) {
  if (wear_class < 1 || wear_class > class_count) {
    return "the wear class must be a whole number from 1 to " + std::to_string(class_count);
  }
  return std::nullopt;
}

const Check* find_check(const std::vector<Check>& checks, std::string_view name) {
  for (const Check& c : checks) {
    if (c.name == name) return &c;
  }
  return nullptr;
}

}  // namespace cw::tools

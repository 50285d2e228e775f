#include "tools/calibrate/labels.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <system_error>

namespace cw::calibrate {
namespace {

constexpr int kMaxStripes = 999;

std::string trim(const std::string& s) {
  std::size_t b = 0;
  std::size_t e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
  return s.substr(b, e - b);
}

// Splits one line into fields at commas outside double quotes. Returns false, with the reason
// in `problem`, for a quote that is not closed or text after a closing quote.
bool split_fields(const std::string& line, std::vector<std::string>& fields, std::string& problem) {
  fields.clear();
  std::size_t i = 0;
  const std::size_t n = line.size();
  for (;;) {
    while (i < n && (line[i] == ' ' || line[i] == '\t')) ++i;
    std::string field;
    if (i < n && line[i] == '"') {
      ++i;
      bool closed = false;
      while (i < n) {
        if (line[i] == '"') {
          if (i + 1 < n && line[i + 1] == '"') {
            field += '"';
            i += 2;
            continue;
          }
          ++i;
          closed = true;
          break;
        }
        field += line[i++];
      }
      if (!closed) {
        problem = "a double quote is not closed";
        return false;
      }
      while (i < n && (line[i] == ' ' || line[i] == '\t')) ++i;
      if (i < n && line[i] != ',') {
        problem = "text follows a closing double quote";
        return false;
      }
    } else {
      const std::size_t start = i;
      while (i < n && line[i] != ',') {
        if (line[i] == '"') {
          problem = "a double quote inside a field that does not start with one";
          return false;
        }
        ++i;
      }
      field = trim(line.substr(start, i - start));
    }
    fields.push_back(field);
    if (i >= n) return true;
    ++i;  // the comma
  }
}

bool all_digits(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

std::optional<int> parse_stripes(const std::string& s) {
  if (!all_digits(s) || s.size() > 3) return std::nullopt;
  const int v = std::stoi(s);
  if (v < 1 || v > kMaxStripes) return std::nullopt;
  return v;
}

// A plain decimal such as 12, 12.5 or .5; no sign, exponent or percent sign.
std::optional<double> parse_wear(const std::string& s) {
  const std::size_t dot = s.find('.');
  const std::string whole = dot == std::string::npos ? s : s.substr(0, dot);
  const std::string frac = dot == std::string::npos ? std::string() : s.substr(dot + 1);
  if (whole.empty() && frac.empty()) return std::nullopt;
  if ((!whole.empty() && !all_digits(whole)) || (!frac.empty() && !all_digits(frac)) ||
      (dot != std::string::npos && frac.empty())) {
    return std::nullopt;
  }
  double v = 0.0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  if (!(v >= 0.0 && v <= 100.0)) return std::nullopt;
  return v;
}

std::string quoted(const std::string& s) { return "\"" + s + "\""; }

}  // namespace

LabelSheet parse_labels(const std::string& text) {
  std::vector<std::string> lines;
  {
    std::size_t start = 0;
    // A byte-order mark is what spreadsheet programs put before UTF-8 text.
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) start = 3;
    while (start <= text.size()) {
      std::size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      std::string line = text.substr(start, end - start);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(line);
      if (end == text.size()) break;
      start = end + 1;
    }
  }
  if (lines.empty() || trim(lines[0]).empty()) {
    throw LabelsError(std::string("line 1: the file is empty; it must begin with the header \"") +
                      kLabelsHeader + "\"");
  }
  std::vector<std::string> fields;
  std::string problem;
  if (!split_fields(lines[0], fields, problem) || fields.size() != 3 || fields[0] != "name" ||
      fields[1] != "stripes" || fields[2] != "wear") {
    throw LabelsError(std::string("line 1: the header must be \"") + kLabelsHeader + "\", not " +
                      quoted(lines[0]));
  }

  LabelSheet sheet;
  std::vector<Label> rows;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const int line_no = static_cast<int>(i) + 1;
    if (trim(lines[i]).empty()) continue;
    auto reject = [&](const std::string& message) {
      sheet.problems.push_back(LabelProblem{line_no, message});
    };
    if (!split_fields(lines[i], fields, problem)) {
      reject(problem);
      continue;
    }
    if (fields.size() < 2 || fields.size() > 3) {
      reject("expected the fields name,stripes,wear, found " + std::to_string(fields.size()) +
             " field" + (fields.size() == 1 ? "" : "s"));
      continue;
    }
    Label label;
    label.line = line_no;
    label.name = fields[0];
    if (label.name.empty()) {
      reject("the name is empty");
      continue;
    }
    const std::optional<int> stripes = parse_stripes(fields[1]);
    if (!stripes) {
      reject("stripes must be a whole number from 1 to " + std::to_string(kMaxStripes) + ", not " +
             quoted(fields[1]));
      continue;
    }
    label.stripes = *stripes;
    if (fields.size() == 3 && !fields[2].empty()) {
      const std::optional<double> wear = parse_wear(fields[2]);
      if (!wear) {
        reject("wear must be empty or a plain number of percent from 0 to 100, not " +
               quoted(fields[2]));
        continue;
      }
      label.wear = wear;
    }
    rows.push_back(label);
  }

  // A name on several rows: none of them is used.
  std::map<std::string, std::vector<int>> lines_of;
  for (const Label& l : rows) lines_of[l.name].push_back(l.line);
  for (const Label& l : rows) {
    const std::vector<int>& same = lines_of[l.name];
    if (same.size() == 1) {
      sheet.labels.push_back(l);
      continue;
    }
    std::string others;
    for (int other : same) {
      if (other == l.line) continue;
      others += (others.empty() ? "" : ", ") + std::to_string(other);
    }
    sheet.problems.push_back(LabelProblem{
        l.line, quoted(l.name) + " is labelled again on line " + others + "; none is used"});
  }
  std::stable_sort(sheet.problems.begin(), sheet.problems.end(),
                   [](const LabelProblem& a, const LabelProblem& b) { return a.line < b.line; });
  return sheet;
}

LabelMatch match_labels(const std::vector<Label>& labels,
                        const std::vector<std::string>& photo_names) {
  std::map<std::string, std::vector<std::size_t>> photos_named;
  for (std::size_t i = 0; i < photo_names.size(); ++i) photos_named[photo_names[i]].push_back(i);

  LabelMatch match;
  std::map<std::string, bool> labelled;
  for (const Label& l : labels) {
    const auto it = photos_named.find(l.name);
    if (it == photos_named.end()) {
      match.problems.push_back(LabelProblem{l.line, "no photo is named " + quoted(l.name)});
      continue;
    }
    labelled[l.name] = true;
    if (it->second.size() > 1) {
      match.problems.push_back(LabelProblem{
          l.line, std::to_string(it->second.size()) + " photos are named " + quoted(l.name) +
                      " (file names differing only in letter case); the label is not used"});
      continue;
    }
    match.photos.push_back(LabelledPhoto{l, it->second.front()});
  }
  for (const std::string& name : photo_names) {
    if (!labelled.count(name)) match.unlabelled.push_back(name);
  }
  return match;
}

}  // namespace cw::calibrate

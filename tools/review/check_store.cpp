#include "tools/review/check_store.h"

#include <ctime>

#include "common/file_writes.h"

namespace cw::review {

namespace {

struct Loaded {
  tools::ChecksReading reading;
  std::string problem;
};

Loaded load(const std::string& path) {
  Loaded l;
  std::optional<std::string> text;
  try {
    text = read_file(path);
  } catch (const FileError& e) {
    l.problem = e.what();
    return l;
  }
  if (text) l.reading = tools::parse_checks(*text);
  l.problem = tools::bad_line_message(path, l.reading);
  if (!l.problem.empty()) l.problem += ": mend the line by hand; nothing is saved until then";
  return l;
}

}  // namespace

CheckStore::Listing CheckStore::list() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  Loaded l = load(path_);
  return Listing{std::move(l.reading.checks), std::move(l.problem)};
}

CheckStore::Saved CheckStore::save(const CheckRequest& request, const std::string& checked_at) {
  const std::lock_guard<std::mutex> lock(mutex_);
  Saved s;
  Loaded l = load(path_);
  if (!l.problem.empty()) {
    s.problem = std::move(l.problem);
    return s;
  }
  std::vector<tools::Check>& checks = l.reading.checks;
  if (request.verdict) {
    tools::Check c;
    c.name = request.name;
    c.verdict = *request.verdict;
    c.stripes = request.stripes;
    c.wear_class = request.wear_class;
    c.note = request.note;
    c.checked_at = checked_at;
    s.check = c;
    tools::put_check(checks, std::move(c));
  } else if (!tools::clear_check(checks, request.name)) {
    s.ok = true;  // nothing to clear: the file stays as it is
    return s;
  }
  try {
    write_file_durably(path_, tools::checks_text(checks));
  } catch (const FileError& e) {
    s.check.reset();
    s.problem = e.what();
    return s;
  }
  s.ok = true;
  return s;
}

std::string utc_now_text() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

}  // namespace cw::review

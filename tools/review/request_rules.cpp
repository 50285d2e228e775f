#include "tools/review/request_rules.h"

#include <nlohmann/json.hpp>

namespace cw::review {

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::string> decoded_segment(std::string_view raw) {
  std::string out;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] != '%') {
      out += raw[i];
      continue;
    }
    if (i + 2 >= raw.size()) return std::nullopt;
    const int hi = hex_value(raw[i + 1]), lo = hex_value(raw[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return out;
}

bool ends_with(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace

std::string own_origin(int port) {
  return std::string("http://") + kLoopbackAddress + ":" + std::to_string(port);
}

std::optional<std::vector<std::string>> path_segments(std::string_view target) {
  target = target.substr(0, target.find('?'));
  if (target.empty() || target.front() != '/') return std::nullopt;
  target.remove_prefix(1);
  std::vector<std::string> segments;
  if (target.empty()) return segments;
  for (;;) {
    const std::size_t slash = target.find('/');
    const std::string_view raw = target.substr(0, slash);
    const std::optional<std::string> seg = decoded_segment(raw);
    if (!seg || seg->empty() || *seg == "." || *seg == ".." ||
        seg->find_first_of(std::string_view("/\\\0", 3)) != std::string::npos) {
      return std::nullopt;
    }
    segments.push_back(*seg);
    if (slash == std::string_view::npos) return segments;
    target.remove_prefix(slash + 1);
  }
}

bool host_is_own(std::string_view host, int port) {
  return host == std::string(kLoopbackAddress) + ":" + std::to_string(port);
}

bool origin_may_save(const std::optional<std::string>& origin, int port) {
  return !origin || *origin == own_origin(port);
}

CheckRequestReading parse_check_request(std::string_view body, int class_count) {
  CheckRequestReading r;
  const nlohmann::json doc = nlohmann::json::parse(body, nullptr, false);
  if (doc.is_discarded()) {
    r.problem = "the body is not JSON";
    return r;
  }
  if (!doc.is_object()) {
    r.problem = "the body is not a JSON object";
    return r;
  }
  for (const auto& item : doc.items()) {
    const std::string& k = item.key();
    if (k != "name" && k != "verdict" && k != "stripes" && k != "wear_class" && k != "note") {
      r.problem = "unknown field \"" + k + "\"";
      return r;
    }
  }
  CheckRequest c;
  const auto name = doc.find("name");
  if (name == doc.end() || !name->is_string() || name->get<std::string>().empty()) {
    r.problem = "\"name\" must be the name of a photo of the report";
    return r;
  }
  c.name = name->get<std::string>();
  const auto verdict = doc.find("verdict");
  if (verdict == doc.end()) {
    r.problem = "\"verdict\" is missing (null clears the check)";
    return r;
  }
  if (!verdict->is_null()) {
    if (verdict->is_string()) c.verdict = tools::parse_verdict(verdict->get<std::string>());
    if (!c.verdict) {
      r.problem = "unknown verdict " + verdict->dump() +
                  ": one of \"repaint\", \"sound\", \"no crossing\", \"cannot tell\" or null";
      return r;
    }
  }
  const auto whole = [&](const char* key, long long& value) -> std::optional<bool> {
    const auto it = doc.find(key);
    if (it == doc.end() || it->is_null()) return false;
    if (!it->is_number_integer() && !it->is_number_unsigned()) return std::nullopt;
    if (it->is_number_unsigned() && it->get<unsigned long long>() > 1000000ULL) {
      value = 1000000;
    } else {
      value = it->get<long long>();
    }
    return true;
  };
  long long stripes = 0;
  const std::optional<bool> has_stripes = whole("stripes", stripes);
  if (!has_stripes) {
    r.problem = "\"stripes\": the count must be a whole number from 0 to " +
                std::to_string(tools::kMaxCheckedStripes);
    return r;
  }
  if (*has_stripes) {
    if (const std::optional<std::string> why = tools::stripes_problem(stripes)) {
      r.problem = "\"stripes\": " + *why;
      return r;
    }
    c.stripes = static_cast<int>(stripes);
  }
  long long wear_class = 0;
  const std::optional<bool> has_class = whole("wear_class", wear_class);
  std::optional<std::string> class_why;
  if (!has_class) {
    class_why = tools::wear_class_problem(0, class_count);
  } else if (*has_class) {
    class_why = tools::wear_class_problem(wear_class, class_count);
  }
  if (class_why) {
    r.problem = "\"wear_class\": unknown class: " + *class_why;
    return r;
  }
  if (has_class && *has_class) c.wear_class = static_cast<int>(wear_class);
  const auto note = doc.find("note");
  if (note != doc.end() && !note->is_null()) {
    if (!note->is_string()) {
      r.problem = "\"note\" must be text or null";
      return r;
    }
    c.note = note->get<std::string>();
    if (const std::optional<std::string> why = tools::note_problem(c.note)) {
      r.problem = "\"note\": " + *why;
      return r;
    }
  }
  if (!c.verdict && (c.stripes || c.wear_class || !c.note.empty())) {
    r.problem = "a check without a verdict cannot hold figures or a note";
    return r;
  }
  r.request = std::move(c);
  return r;
}

std::string content_type_of(std::string_view file_name) {
  const std::string n = lower(file_name);
  const std::pair<const char*, const char*> types[] = {
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".csv", "text/csv; charset=utf-8"},
      {".geojson", "application/geo+json"},
      {".json", "application/json"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".png", "image/png"},
      {".svg", "image/svg+xml"},
  };
  for (const auto& [ext, type] : types) {
    if (ends_with(n, ext)) return type;
  }
  return "application/octet-stream";
}

}  // namespace cw::review

#include "tools/report/details_lines.h"

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <string_view>

#include "common/utf8_text.h"
#include "tools/report/text_encoding.h"

namespace cw::tools {

namespace {

using Json = nlohmann::json;

std::optional<double> finite_number(const Json& j) {
  if (!j.is_number()) return std::nullopt;
  const double v = j.get<double>();
  if (!std::isfinite(v)) return std::nullopt;
  return v;
}

std::optional<int> whole_number(const Json& j) {
  if (!j.is_number_integer()) return std::nullopt;
  const auto v = j.get<std::int64_t>();
  if (v < 0 || v > std::numeric_limits<int>::max()) return std::nullopt;
  return static_cast<int>(v);
}

const Json& member(const Json& object, const char* key) {
  static const Json none;
  if (!object.is_object()) return none;
  const auto it = object.find(key);
  return it == object.end() ? none : *it;
}

// A whole-photo count; none when the key is absent or is not an object (an older run).
std::optional<WholePhotoCount> whole_photo_of(const Json& w) {
  if (!w.is_object()) return std::nullopt;
  WholePhotoCount c;
  c.count = whole_number(member(w, "count"));
  c.cut_by_edge = whole_number(member(w, "cut_by_edge"));
  c.in_window = whole_number(member(w, "in_window"));
  const Json& outline = member(w, "outline");
  if (outline.is_array() && outline.size() == 4) {
    for (const Json& corner : outline) {
      const std::optional<double> x =
          corner.is_array() && corner.size() == 2 ? finite_number(corner[0]) : std::nullopt;
      const std::optional<double> y =
          corner.is_array() && corner.size() == 2 ? finite_number(corner[1]) : std::nullopt;
      if (!x || !y) {
        c.outline.clear();
        break;
      }
      c.outline.push_back({*x, *y});
    }
  }
  const Json& also = member(w, "also_given");
  if (also.is_array()) {
    for (const Json& n : also) {
      if (const std::optional<int> k = whole_number(n)) c.also_given.push_back(*k);
    }
  }
  c.agreement = finite_number(member(w, "agreement"));
  const Json& reason = member(w, "reason");
  if (reason.is_string()) c.reason = reason.get<std::string>();
  return c;
}

PhotoEvidence evidence_of(const Json& d) {
  PhotoEvidence e;
  const Json& templates = member(d, "templates");
  if (const std::optional<int> best = whole_number(member(d, "best_template"))) {
    if (templates.is_array() && static_cast<std::size_t>(*best) < templates.size()) {
      e.template_score = finite_number(member(templates[static_cast<std::size_t>(*best)], "score"));
    }
  }
  e.axis_angle = finite_number(member(member(d, "axis"), "angle"));
  e.white_share = finite_number(member(d, "white_share"));
  const Json& o = member(d, "second_opinion");
  if (o.is_object()) {
    e.second_opinion = true;
    e.second_count = whole_number(member(o, "count"));
    e.second_confidence = finite_number(member(o, "confidence"));
    e.second_wear = finite_number(member(o, "wear"));
    const Json& reason = member(o, "reason");
    if (reason.is_string()) e.second_reason = reason.get<std::string>();
  }
  e.whole_photo = whole_photo_of(member(d, "whole_photo"));
  e.whole_photo_learned = whole_photo_of(member(d, "whole_photo_learned"));
  e.whole_photo_strips = whole_photo_of(member(d, "whole_photo_strips"));
  e.whole_photo_opinion = whole_photo_of(member(d, "whole_photo_opinion"));
  return e;
}

// A name as a message shows it.
std::string in_quotes(std::string_view name) { return "\"" + displayable_text(name) + "\""; }

std::string photos_text(std::size_t n) {
  return std::to_string(n) + (n == 1 ? " photo is" : " photos are");
}

}  // namespace

DetailsReading read_details(const std::optional<std::string>& text, const std::string& path,
                            const std::vector<ResultRecord>& records) {
  DetailsReading out;
  out.evidence.resize(records.size());
  std::size_t readable = 0;
  for (const ResultRecord& r : records) readable += r.status != RecordStatus::kUnreadable;
  if (!text) {
    if (readable > 0) {
      out.warning = "cannot read the details file " + path + "; " + photos_text(readable) +
                    " shown without details";
    }
    return out;
  }
  out.file_read = true;

  std::string first_problem;
  std::size_t without = 0;  // readable photos left without details
  bool paired = true;       // the lines still pair with the results lines
  std::size_t start = 0;
  for (std::size_t i = 0; i < records.size(); ++i) {
    const ResultRecord& r = records[i];
    const std::string line_ref = path + " line " + std::to_string(i + 1);
    std::optional<std::string_view> line;
    if (paired) {
      const std::size_t feed = text->find('\n', start);
      if (feed == std::string::npos) {
        paired = false;
        if (first_problem.empty() && r.status != RecordStatus::kUnreadable) {
          first_problem = line_ref + " is missing or incomplete: the file ends there";
        }
      } else {
        line = std::string_view(*text).substr(start, feed - start);
        start = feed + 1;
      }
    }
    if (r.status == RecordStatus::kUnreadable) continue;
    if (!line) {
      ++without;
      continue;
    }
    const Json d = Json::parse(*line, nullptr, false);
    const Json& name = member(d, "name");
    if (!name.is_string()) {
      ++without;
      if (first_problem.empty()) first_problem = line_ref + ": not a details line";
      continue;
    }
    const std::string expected = valid_utf8(r.name);
    if (name.get<std::string>() != expected) {
      // A line missing before this one: none of the later lines are their photos' either.
      paired = false;
      ++without;
      if (first_problem.empty()) {
        first_problem = line_ref + ": the details of " + in_quotes(name.get<std::string>()) +
                        ", but results line " + std::to_string(i + 1) + " is of " +
                        in_quotes(expected);
      }
      continue;
    }
    out.evidence[i] = evidence_of(d);
  }
  if (!first_problem.empty()) {
    out.warning = first_problem + "; " + photos_text(without) + " shown without details";
  }
  return out;
}

}  // namespace cw::tools

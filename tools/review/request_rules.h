#pragma once
// What the review server accepts of a request, as pure rules on its text: the target's path,
// the Host and Origin headers, and the body of a check. The server applies them in this order:
// Host (421), path (404), Origin (403), size (413), body (400).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/report/checks_file.h"

namespace cw::review {

inline constexpr const char* kLoopbackAddress = "127.0.0.1";
inline constexpr int kDefaultPort = 8642;
inline constexpr std::size_t kMaxBodyBytes = 64 * 1024;

// "http://127.0.0.1:<port>": the page's own origin, and the address printed to open.
std::string own_origin(int port);

// The segments of a request target's path, each percent-decoded: "/thumbs/img_PCA/a%20b.jpg"
// gives {"thumbs", "img_PCA", "a b.jpg"} and "/" gives {}. nullopt for a target that is no
// plain path below the root: not starting with "/", an empty, "." or ".." segment, a segment
// that decodes to one holding "/", "\" or NUL (an encoded slash), or a malformed escape. A query
// after "?" is ignored.
std::optional<std::vector<std::string>> path_segments(std::string_view target);

// The Host header names this server: exactly "127.0.0.1:<port>" (a browser sends the port).
bool host_is_own(std::string_view host, int port);

// A request may save when it carries no Origin (a script) or the page's own.
bool origin_may_save(const std::optional<std::string>& origin, int port);

// One entry of POST /api/checks: a verdict of nullopt clears the photo's check.
struct CheckRequest {
  std::string name;
  std::optional<tools::Verdict> verdict;
  std::optional<int> stripes;
  std::optional<int> wear_class;
  std::string note;
};

// The entry in a body, or why it is none (the text of the 400 answer). `class_count` is the
// number of the report's wear classes. The name is checked against the report by the caller.
struct CheckRequestReading {
  std::optional<CheckRequest> request;
  std::string problem;
};
CheckRequestReading parse_check_request(std::string_view body, int class_count);

// The Content-Type of a file served by its extension, "application/octet-stream" for others.
std::string content_type_of(std::string_view file_name);

}  // namespace cw::review

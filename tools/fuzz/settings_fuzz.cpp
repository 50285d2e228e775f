// Fuzz target: the settings reader on arbitrary bytes. Every input must either give settings that
// a run can use or a SettingsError whose message is one line naming the file.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>

#include "app/settings_reader.h"

namespace {

constexpr const char* kSource = "../input/config.json";

[[noreturn]] void fail(const char* what, const std::string& detail) {
  std::fprintf(stderr, "settings fuzz: %s: %s\n", what, detail.c_str());
  std::abort();
}

// The file's own rules, checked on the parsed document independently of the reader: a success
// means all nine keys were present with usable types, never that a default stood in.
void check_document_has_every_key(const std::string& text) {
  const nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) fail("accepted a document", "not a JSON object");
  for (const char* key : {"gamma", "s_thresh", "dif_white_line", "standard_white_width",
                          "width_ratio", "standard_white"}) {
    if (!doc.contains(key) || !doc[key].is_number()) fail("accepted a missing or non-number", key);
  }
  if (!doc.contains("num_morpho_iter") || !doc["num_morpho_iter"].is_number_integer()) {
    fail("accepted a missing or non-integer", "num_morpho_iter");
  }
  for (const char* key : {"save_json", "save_image"}) {
    if (!doc.contains(key) || !doc[key].is_boolean())
      fail("accepted a missing or non-boolean", key);
  }
}

void check_usable(const cw::Settings& s) {
  if (!std::isfinite(s.gamma) || !(s.gamma > 0.0)) fail("accepted gamma", std::to_string(s.gamma));
  const double reals[] = {s.s_thresh, s.dif_white_line, s.standard_white_width, s.width_ratio,
                          s.standard_white};
  for (double v : reals) {
    if (!std::isfinite(v)) fail("accepted a non-finite number", std::to_string(v));
  }
}

void check_message(const std::string& message) {
  const std::string prefix = std::string(kSource) + ": ";
  if (message.compare(0, prefix.size(), prefix) != 0)
    fail("message does not name the file", message);
  if (message.size() == prefix.size()) fail("message names no problem", message);
  if (message.find_first_of("\r\n") != std::string::npos) fail("message spans lines", message);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  try {
    const cw::Settings s = cw::app::parse_settings(text, kSource);
    check_usable(s);
    check_document_has_every_key(text);
  } catch (const cw::app::SettingsError& e) {
    check_message(e.what());
  }
  // Any other exception escapes, and the fuzzer reports it with the stack of the throw.
  return 0;
}

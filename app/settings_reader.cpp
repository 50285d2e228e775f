#include "app/settings_reader.h"

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>
#include <type_traits>

#include "common/settings_table.h"

namespace cw::app {
namespace {

using nlohmann::json;

class KeyReader {
 public:
  KeyReader(const json& doc, const std::string& source) : doc_(doc), source_(source) {}

  const json& get(const char* key) const {
    const auto it = doc_.find(key);
    if (it == doc_.end()) fail(key, "is missing");
    return *it;
  }

  double real(const char* key) const {
    const json& v = get(key);
    if (!v.is_number()) fail(key, "must be a number, not " + describe(v));
    const double d = v.get<double>();
    if (!std::isfinite(d)) fail(key, "must be a finite number");
    return d;
  }

  int integer(const char* key) const {
    const json& v = get(key);
    if (!v.is_number_integer())
      fail(key, "must be a whole number written without a decimal point, not " + describe(v));
    if (v.is_number_unsigned()) {
      const auto u = v.get<std::uint64_t>();
      if (u > static_cast<std::uint64_t>(std::numeric_limits<int>::max()))
        fail(key, "is too large");
      return static_cast<int>(u);
    }
    const auto i = v.get<std::int64_t>();
    if (i < std::numeric_limits<int>::min() || i > std::numeric_limits<int>::max()) {
      fail(key, "is out of range");
    }
    return static_cast<int>(i);
  }

  bool flag(const char* key) const {
    const json& v = get(key);
    if (!v.is_boolean()) fail(key, "must be true or false, not " + describe(v));
    return v.get<bool>();
  }

  [[noreturn]] void fail(const char* key, const std::string& problem) const {
    throw SettingsError(source_ + ": key \"" + key + "\" " + problem);
  }

 private:
  static std::string describe(const json& v) {
    if (v.is_string()) return "the string " + v.dump();
    if (v.is_number_float()) return "the real number " + v.dump();
    // Named rather than printed: printing recurses once per nesting level, and a file can nest
    // deeper than the stack allows.
    if (v.is_array()) return "an array";
    if (v.is_object()) return "an object";
    return v.dump();
  }

  const json& doc_;
  const std::string& source_;
};

}  // namespace

Settings parse_settings(const std::string& json_text, const std::string& source) {
  json doc;
  try {
    doc = json::parse(json_text);
  } catch (const json::parse_error& e) {
    throw SettingsError(source + ": not valid JSON (" + e.what() + ")");
  } catch (const json::out_of_range& e) {
    // A number beyond the range of a double (1e400) is well-formed JSON that cannot be read.
    throw SettingsError(source + ": a number is out of range (" + e.what() + ")");
  }
  if (!doc.is_object()) {
    throw SettingsError(source + ": the top level must be a JSON object of settings");
  }
  const KeyReader keys(doc, source);
  Settings s;
  for_each_numeric_setting([&](const auto& row) {
    if constexpr (std::is_same_v<decltype(s.*row.member), int&>) {
      s.*row.member = keys.integer(row.key);
    } else {
      s.*row.member = keys.real(row.key);
    }
  });
  s.save_json = keys.flag("save_json");
  s.save_image = keys.flag("save_image");
  // The tone table raises each level to the power 1 / gamma: zero has no such power and a
  // negative gamma maps black to infinity.
  if (!(s.gamma > 0.0)) keys.fail("gamma", "must be greater than 0");
  return s;
}

std::string read_settings_text(const std::string& path) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) {
    throw SettingsError(path + ": is a folder, not a settings file");
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) throw SettingsError(path + ": cannot open the settings file");
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) throw SettingsError(path + ": cannot read the settings file");
  return text.str();
}

Settings read_settings(const std::string& path) {
  return parse_settings(read_settings_text(path), path);
}

std::string settings_json(const Settings& s, const SettingsLayout& layout) {
  const auto real = [&layout](double v) {
    // Below 2^53 in magnitude every whole double is exactly an int64_t.
    if (layout.whole_reals_as_integers && std::isfinite(v) && v == std::trunc(v) &&
        std::fabs(v) < 9007199254740992.0) {
      return nlohmann::ordered_json(static_cast<std::int64_t>(v));
    }
    return nlohmann::ordered_json(v);
  };
  nlohmann::ordered_json j;
  for_each_numeric_setting([&](const auto& row) {
    if constexpr (std::is_same_v<decltype(s.*row.member), const int&>) {
      j[row.key] = s.*row.member;
    } else {
      j[row.key] = real(s.*row.member);
    }
  });
  j["save_json"] = s.save_json;
  j["save_image"] = s.save_image;
  return j.dump(layout.indent) + "\n";
}

}  // namespace cw::app

#pragma once
// Reads the settings file once at start-up and checks every key before any photo is touched;
// also writes settings back as a file that reads in to the very same values.

#include <stdexcept>
#include <string>

#include "common/settings.h"

namespace cw::app {

// A settings file that cannot start a run. what() is one line naming the file and the key or
// problem, e.g. "../input/config.json: key \"gamma\" is missing".
class SettingsError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Parses the JSON text of a settings file. `source` names the file in error messages.
// All nine keys are required; other keys are ignored. Numbers may be integers or reals except
// num_morpho_iter, which must be a JSON integer; the two flags must be true or false; gamma must
// be greater than 0. Throws SettingsError.
Settings parse_settings(const std::string& json_text, const std::string& source);

// The bytes of the settings file at `path`. Throws SettingsError when it is missing or unreadable.
std::string read_settings_text(const std::string& path);

// Reads and parses the file at `path`. Throws SettingsError when it is missing or unreadable.
Settings read_settings(const std::string& path);

// How settings_json lays a settings file out.
struct SettingsLayout {
  int indent = 4;  // spaces per level
  // Reals that are whole numbers written as integers ("80", not "80.0"), as the sample
  // workspace's settings file has always had them; they read back as the same double.
  bool whole_reals_as_integers = false;
};

// The settings as a settings file: a JSON object with the nine keys in their usual order,
// indented as `layout` says (4 spaces by default), ending in a line feed. Every real is written
// with as many digits as it takes to read back as the same double. The one writer of settings
// files: the calibration's recommendation, the sample workspace, the tests and the benchmark.
std::string settings_json(const Settings& settings, const SettingsLayout& layout = {});

}  // namespace cw::app

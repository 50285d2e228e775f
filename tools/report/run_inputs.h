#pragma once
// Reads the other files of a run the page shows: the corner files and the settings file.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cw::tools {

// The crop window as its corner file gives it, in photo pixels; x_max and y_max are the window's
// excluded ends.
struct WindowCorners {
  std::int64_t x_min = 0;
  std::int64_t y_min = 0;
  std::int64_t x_max = 0;
  std::int64_t y_max = 0;
};

// Reads a corner file: a JSON list of {"x", "y"} integer records, clockwise from the top-left.
// x_min, y_min come from the first record, x_max, y_max from the third (bottom-right).
// nullopt when the text is not such a list of at least three records.
std::optional<WindowCorners> parse_corner_file(std::string_view text);

// The settings file as it stands, for display.
struct SettingEntry {
  std::string key;
  std::string value;  // the value as compact JSON text
};
struct SettingsView {
  enum class State { kMissing, kUnreadable, kReady };
  State state = State::kMissing;
  std::string problem;                // why it could not be read (kUnreadable)
  std::vector<SettingEntry> entries;  // in file order (kReady)
};
// `text` is nullopt when the file does not exist or cannot be opened.
SettingsView read_settings(const std::optional<std::string>& text);

}  // namespace cw::tools

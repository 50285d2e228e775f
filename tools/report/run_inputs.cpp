#include "tools/report/run_inputs.h"

#include <nlohmann/json.hpp>

namespace cw::tools {

std::optional<WindowCorners> parse_corner_file(std::string_view text) {
  const nlohmann::json doc = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
  if (doc.is_discarded() || !doc.is_array() || doc.size() < 3) return std::nullopt;
  const auto point = [&](std::size_t i, std::int64_t& x, std::int64_t& y) {
    const nlohmann::json& rec = doc[i];
    if (!rec.is_object()) return false;
    const auto xi = rec.find("x");
    const auto yi = rec.find("y");
    if (xi == rec.end() || yi == rec.end() || !xi->is_number_integer() ||
        !yi->is_number_integer()) {
      return false;
    }
    x = xi->get<std::int64_t>();
    y = yi->get<std::int64_t>();
    return true;
  };
  WindowCorners c;
  if (!point(0, c.x_min, c.y_min) || !point(2, c.x_max, c.y_max)) return std::nullopt;
  return c;
}

SettingsView read_settings(const std::optional<std::string>& text) {
  SettingsView view;
  if (!text) {
    view.state = SettingsView::State::kMissing;
    return view;
  }
  const nlohmann::ordered_json doc = nlohmann::ordered_json::parse(*text, nullptr, false);
  if (doc.is_discarded()) {
    view.state = SettingsView::State::kUnreadable;
    view.problem = "not valid JSON";
    return view;
  }
  if (!doc.is_object()) {
    view.state = SettingsView::State::kUnreadable;
    view.problem = "the top level is not a JSON object";
    return view;
  }
  view.state = SettingsView::State::kReady;
  for (const auto& [key, value] : doc.items()) {
    view.entries.push_back(
        {key, value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace)});
  }
  return view;
}

}  // namespace cw::tools

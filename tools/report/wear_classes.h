#pragma once
// Condition classes of the paint: the printed wear rate cut at rising bounds, so that a road
// authority can group its crossings the way its maintenance standard does.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cw::tools {

// Rising bounds in percent, each within 0 to 100. With the bounds 25,50,75 class 1 holds the
// rates in [0, 25), class 2 [25, 50), class 3 [50, 75) and class 4 75 and above: a rate on a
// bound belongs to the class above it.
struct WearClasses {
  std::vector<double> bounds;
  std::vector<std::string> texts;  // each bound as it was written, for display
};

inline constexpr const char* kDefaultWearClasses = "25,50,75";

// "25,50,75": numbers in decimal separated by commas, strictly rising, each within 0 to 100.
// nullopt for anything else (an empty item, a sign, an exponent, spaces, a falling pair).
std::optional<WearClasses> parse_wear_classes(std::string_view text);

// The default bounds, 25, 50 and 75.
const WearClasses& default_wear_classes();

// 1 + the number of bounds at or below `wear_percent`: 1 to bounds.size() + 1.
int wear_class_of(double wear_percent, const WearClasses& classes);

// What class `n` holds, "under 25%", "25 to under 50%", "75% and above" (or "any wear" without
// bounds).
std::string wear_class_range(int n, const WearClasses& classes);

// A percentage within 0 to 100 written in decimal ("50", "37.5"); nullopt for anything else.
std::optional<double> parse_percentage(std::string_view text);

}  // namespace cw::tools

#include "tools/report/wear_classes.h"

#include "tools/report/earlier_survey.h"

namespace cw::tools {

std::optional<double> parse_percentage(std::string_view text) {
  const std::optional<double> v = parse_decimal(text);
  if (!v || *v < 0.0 || *v > 100.0) return std::nullopt;
  // "-0" reads as a negative zero, which would print as such.
  return *v == 0.0 ? 0.0 : *v;
}

std::optional<WearClasses> parse_wear_classes(std::string_view text) {
  WearClasses classes;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = text.find(',', start);
    const std::string_view item = text.substr(
        start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    const std::optional<double> bound = parse_percentage(item);
    if (!bound) return std::nullopt;
    if (!classes.bounds.empty() && !(*bound > classes.bounds.back())) return std::nullopt;
    classes.bounds.push_back(*bound);
    classes.texts.emplace_back(item);
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return classes;
}

const WearClasses& default_wear_classes() {
  static const WearClasses classes = *parse_wear_classes(kDefaultWearClasses);
  return classes;
}

int wear_class_of(double wear_percent, const WearClasses& classes) {
  int n = 1;
  for (const double bound : classes.bounds) {
    if (wear_percent >= bound) ++n;
  }
  return n;
}

std::string wear_class_range(int n, const WearClasses& classes) {
  const int count = static_cast<int>(classes.bounds.size());
  if (count == 0) return "any wear";
  if (n <= 1) return "under " + classes.texts.front() + "%";
  if (n > count) return classes.texts.back() + "% and above";
  return classes.texts[static_cast<std::size_t>(n - 2)] + " to under " +
         classes.texts[static_cast<std::size_t>(n - 1)] + "%";
}

}  // namespace cw::tools

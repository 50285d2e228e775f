#include "tools/calibrate/outputs.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <type_traits>

#include "app/settings_reader.h"
#include "common/settings_table.h"
#include "locate/result_record.h"

namespace cw::calibrate {
namespace {

std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  va_list copy;
  va_copy(copy, args);
  const int n = std::vsnprintf(nullptr, 0, fmt, copy);
  va_end(copy);
  std::string out(n > 0 ? static_cast<std::size_t>(n) : 0, '\0');
  if (n > 0) std::vsnprintf(out.data(), out.size() + 1, fmt, args);
  va_end(args);
  return out;
}

std::string pad(const std::string& s, std::size_t width) {
  // Widths count bytes; names are compared with names, so any multi-byte text stays aligned
  // among its own kind well enough for a plain-text report.
  return s.size() >= width ? s : s + std::string(width - s.size(), ' ');
}

std::string rpad(const std::string& s, std::size_t width) {
  return s.size() >= width ? s : std::string(width - s.size(), ' ') + s;
}

std::string percent(int part, int whole) {
  if (whole == 0) return "-";
  return format("%.1f%%", 100.0 * part / whole);
}

std::string wear_diff_text(const Tally& t) {
  if (t.wear_photos == 0) return "-";
  return format("%.2f", mean_wear_diff(t));
}

std::string agreement_row(const std::string& what, const Tally& t) {
  return "  " + pad(what, 30) + rpad(std::to_string(t.agree), 4) + " of " +
         pad(std::to_string(t.photos), 4) + rpad(percent(t.agree, t.photos), 7) + "   " +
         rpad(std::to_string(t.measured), 8) + "   " + rpad(wear_diff_text(t), 9) + "   " +
         rpad(std::to_string(t.miss), 6) + "\n";
}

// `text` broken into lines of at most `width` characters at spaces.
std::string wrapped(const std::string& text, std::size_t width) {
  std::string out;
  std::size_t line = 0;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find(' ', start);
    if (end == std::string::npos) end = text.size();
    const std::size_t word = end - start;
    if (line > 0 && line + 1 + word > width) {
      out += '\n';
      line = 0;
    } else if (line > 0) {
      out += ' ';
      ++line;
    }
    out += text.substr(start, word);
    line += word;
    start = end + 1;
  }
  return out;
}

std::string photos_text(int n) { return format("%d photo%s", n, n == 1 ? "" : "s"); }

std::string margin_text(int margin) {
  return format(
      "the margin of %d more photos (2 photos or 10 %% of the labelled photos, whichever is "
      "more)",
      margin);
}

std::string flag_text(bool b) { return b ? "true" : "false"; }

struct SettingRow {
  const char* key;
  std::string current;
  std::string searched;
  std::string recommended;
};

std::vector<SettingRow> setting_rows(const Settings& c, const Settings& s, const Settings& r) {
  std::vector<SettingRow> rows;
  for_each_numeric_setting([&](const auto& row) {
    const auto text = [](auto v) {
      if constexpr (std::is_same_v<decltype(v), int>) {
        return std::to_string(v);
      } else {
        return number_text(v);
      }
    };
    rows.push_back({row.key, text(c.*row.member), text(s.*row.member), text(r.*row.member)});
  });
  rows.push_back(
      {"save_json", flag_text(c.save_json), flag_text(c.save_json), flag_text(r.save_json)});
  rows.push_back(
      {"save_image", flag_text(c.save_image), flag_text(c.save_image), flag_text(r.save_image)});
  return rows;
}

std::string candidate_cells(const Candidate& c) {
  return rpad(number_text(c.mask.gamma), 7) + rpad(number_text(c.mask.s_thresh), 10) +
         rpad(std::to_string(c.mask.num_morpho_iter), 17) +
         rpad(number_text(c.count.dif_white_line), 16) +
         rpad(number_text(c.count.standard_white_width), 22) +
         rpad(number_text(c.count.width_ratio), 13) + rpad(number_text(c.count.standard_white), 16);
}

enum class Which { kRecommended, kCurrent, kSearched };

std::string photo_table(const std::vector<PhotoReport>& photos, Which which) {
  std::size_t name_width = 4;
  for (const PhotoReport& p : photos) name_width = std::max(name_width, p.label.name.size());
  std::string out = "  " + pad("name", name_width) +
                    "  stripes  wear_label  seen  count    rate  agrees  wear_diff  miss\n";
  for (const PhotoReport& p : photos) {
    const Measurement& m = which == Which::kRecommended ? p.recommended
                           : which == Which::kCurrent   ? p.current
                                                        : p.searched;
    std::string diff = "-";
    if (p.label.wear) {
      diff = m.result.ok() ? format("%.2f", std::fabs(m.result.wear_rate().value() - *p.label.wear))
                           : format("%.2f", kUnmeasuredWearPenalty);
    }
    out += "  " + pad(p.label.name, name_width) + rpad(std::to_string(p.label.stripes), 9) +
           rpad(p.label.wear ? number_text(*p.label.wear) : "-", 12) +
           rpad(std::to_string(m.stripes_seen), 6) + rpad(printed_count(m), 7) +
           rpad(printed_rate(m), 8) + rpad(agrees(p.label, m) ? "yes" : "no", 8) + rpad(diff, 11) +
           rpad(std::to_string(miss(p.label, m)), 6) + "\n";
  }
  return out;
}

}  // namespace

std::string number_text(double v) {
  const std::string s = nlohmann::json(v).dump();
  return s;
}

std::string config_text(const Settings& s) { return app::settings_json(s); }

std::string printed_count(const Measurement& m) {
  return m.result.ok() ? std::to_string(m.result.cw_num()) : "ERROR";
}

std::string printed_rate(const Measurement& m) {
  return m.result.ok() ? locate::wear_rate_text(m.result.wear_rate()) : "ERROR";
}

std::string recommendation_sentence(const SearchResult& s) {
  const Recommendation& r = s.recommendation;
  const int n = s.current.tally.photos;
  switch (r.verdict) {
    case Verdict::kKeepTooFewLabels:
      return format(
          "Keep the current settings: with %s labelled there is no cross-validation, so no "
          "change can be checked; label at least %d more (%d in all).",
          photos_text(n).c_str(), r.labels_needed, kMinLabelsToTrust);
    case Verdict::kKeepAlreadyBest:
      return format(
          "Keep the current settings: the search chose them itself, so there is nothing to "
          "change; a change would need %s.",
          margin_text(r.margin).c_str());
    case Verdict::kChange:
    case Verdict::kKeepNotSupported:
    case Verdict::kKeepMoreMisses:
      break;
  }
  const Tally& cv = *s.cross_validated;
  const Tally& cur = s.current.tally;
  if (r.verdict == Verdict::kKeepMoreMisses) {
    return format(
        "Keep the current settings: settings chosen without a fold agree on %d of %d photos of "
        "that fold against %d under the current settings, but miss the labels by more in all "
        "(%d stripes against %d, an ERROR counting %d), so their exact hits are luck.",
        cv.agree, n, cur.agree, cv.miss, cur.miss, kErrorMiss);
  }
  if (r.by_wear) {
    return format(
        "Change to the searched settings: settings chosen without a fold agree on as many "
        "photos of that fold as the current settings (%d of %d), with a mean wear difference "
        "%.2f points smaller, at least the %.0f points a change at equal agreement needs; "
        "without it, a change needs %s.",
        cv.agree, n, mean_wear_diff(cur) - mean_wear_diff(cv), kWearMargin,
        margin_text(r.margin).c_str());
  }
  return format(
      "%s: settings chosen without a fold agree on %d of %d photos of that fold against %d "
      "under the current settings, %s %s.",
      r.change() ? "Change to the searched settings" : "Keep the current settings", cv.agree, n,
      cur.agree, r.change() ? "at least" : "short of", margin_text(r.margin).c_str());
}

std::string console_summary(const SearchResult& s) {
  const Tally& c = s.current.tally;
  std::string out;
  if (s.cross_validated) {
    out += format(
        "cross-validated: stripes agree on %d of %d labelled photos under settings chosen "
        "without them (current settings: %d; margin %d)\n",
        s.cross_validated->agree, c.photos, c.agree, s.recommendation.margin);
  } else {
    out += format(
        "cross-validated: not computed, %s labelled, fewer than %d (current settings: %d of "
        "%d)\n",
        photos_text(c.photos).c_str(), kMinLabelsToTrust, c.agree, c.photos);
  }
  out += format("fitted: the searched settings agree on %d of the %d photos they were chosen on\n",
                s.searched.tally.agree, s.searched.tally.photos);
  out += "recommended: " + recommendation_sentence(s) + "\n";
  return out;
}

std::string report_text(const ReportData& d) {
  const SearchResult& s = d.search;
  const Tally& cur = s.current.tally;
  std::string out;
  out += "crosswalk calibration report\n";
  out += "============================\n\n";
  out += format("Labels: %s: %d labelled photos used, %d of them with a wear estimate.\n",
                d.labels_path.c_str(), cur.photos, cur.wear_photos);
  out += format("Photos in %s: %zu; without a label (not used): %zu", d.photo_folder.c_str(),
                d.photos_found, d.unlabelled.size());
  for (std::size_t i = 0; i < d.unlabelled.size(); ++i) {
    out += (i == 0 ? ": " : ", ") + d.unlabelled[i];
  }
  out += ".\n";
  out += format("Label rows not used: %zu%s\n\n", d.unused_rows.size(),
                d.unused_rows.empty() ? "." : " (listed at the end).");

  out += format(
      "A photo agrees on stripes when it is measured (its results line is not ERROR) and the\n"
      "number of white runs along the crossing axis longer than white_width x\n"
      "standard_white_width equals its label. The printed count is shown but not compared: on\n"
      "a standard crossing, whose gaps are as wide as its stripes, it is one more than the\n"
      "painted stripes. A measured photo misses by as many stripes as it is off, up to %d; an\n"
      "ERROR photo misses by %d. The wear difference is the mean of |measured wear rate -\n"
      "estimate| in percentage points over the photos with an estimate; an ERROR photo counts\n"
      "100. The search minimises the misses, in units of an ERROR photo, plus %.2f per 100\n"
      "points of wear difference, averaged over each candidate and its neighbours in the grid,\n"
      "so that it picks the middle of a plateau of good settings rather than a lucky spike.\n\n",
      kMissCap, kErrorMiss, kWearWeight);

  out +=
      "Agreement                       stripes agree          measured   wear difference   "
      "misses\n";
  if (s.cross_validated) {
    out += agreement_row(format("cross-validated (%d folds)", s.folds), *s.cross_validated);
  } else {
    out += format("  cross-validated               not computed: fewer than %d labels\n",
                  kMinLabelsToTrust);
  }
  out += agreement_row("current settings", cur);
  out += agreement_row("searched settings, fitted", s.searched.tally);
  out +=
      "\nCross-validated: for each fold of the labelled photos, the settings the same search\n"
      "chooses without that fold, scored on it; what the searched settings can be expected to\n"
      "do on photos nobody labelled. Fitted: the searched settings on the very photos they were\n"
      "chosen on, which flatters them.\n\n";
  out += wrapped("Recommendation: " + recommendation_sentence(s), 90) + "\n";
  out += "config.json holds the recommended settings.\n\n";

  out += "Settings                  current                searched               recommended\n";
  for (const SettingRow& r : setting_rows(d.current, d.searched, d.recommended)) {
    const bool flag = std::string(r.key) == "save_json" || std::string(r.key) == "save_image";
    out += "  " + pad(r.key, 24) + pad(r.current, 23) + pad(r.searched, 23) + r.recommended +
           (flag ? "  (copied)" : (r.current != r.recommended ? "  (changed)" : "")) + "\n";
  }
  out += "\n";

  out += "Best candidates over all labelled photos\n";
  out +=
      "  rank  gamma  s_thresh  num_morpho_iter  dif_white_line  standard_white_width"
      "  width_ratio  standard_white  agree  measured  wear_diff  misses     loss  plateau\n";
  for (std::size_t i = 0; i < s.top.size(); ++i) {
    const Choice& c = s.top[i];
    out += "  " + rpad(std::to_string(i + 1), 4) + candidate_cells(c.candidate) +
           rpad(std::to_string(c.tally.agree), 7) + rpad(std::to_string(c.tally.measured), 10) +
           rpad(wear_diff_text(c.tally), 11) + rpad(std::to_string(c.tally.miss), 8) +
           rpad(format("%.3f", c.loss), 9) + rpad(format("%.3f", c.plateau), 9) + "\n";
  }
  out += "\n";

  out += "Per photo under the recommended settings (seen: stripes seen along the axis; count\n";
  out += "and rate: as the results line prints them)\n";
  out += photo_table(d.photos, Which::kRecommended);
  out += "\nPer photo under the current settings\n";
  out += photo_table(d.photos, Which::kCurrent);
  if (s.searched.candidate != s.recommended.candidate) {
    out += "\nPer photo under the searched settings (not recommended)\n";
    out += photo_table(d.photos, Which::kSearched);
  }
  out += "\n";

  out += format("Search: a grid of %zu candidates; %d labelled photos; %.2f s on %u threads.\n",
                s.candidates, cur.photos, s.seconds, s.threads);

  if (!d.unused_rows.empty()) {
    out += "\nLabel rows not used\n";
    for (const std::string& r : d.unused_rows) out += "  " + r + "\n";
  }
  return out;
}

}  // namespace cw::calibrate

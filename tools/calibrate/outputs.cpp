#include "tools/calibrate/outputs.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "app/settings_reader.h"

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
         rpad(std::to_string(t.measured), 8) + "   " + rpad(wear_diff_text(t), 9) + "\n";
}

std::string flag_text(bool b) { return b ? "true" : "false"; }

struct SettingRow {
  const char* key;
  std::string current;
  std::string recommended;
};

std::vector<SettingRow> setting_rows(const Settings& c, const Settings& r) {
  return {
      {"gamma", number_text(c.gamma), number_text(r.gamma)},
      {"num_morpho_iter", std::to_string(c.num_morpho_iter), std::to_string(r.num_morpho_iter)},
      {"s_thresh", number_text(c.s_thresh), number_text(r.s_thresh)},
      {"dif_white_line", number_text(c.dif_white_line), number_text(r.dif_white_line)},
      {"standard_white_width", number_text(c.standard_white_width),
       number_text(r.standard_white_width)},
      {"width_ratio", number_text(c.width_ratio), number_text(r.width_ratio)},
      {"standard_white", number_text(c.standard_white), number_text(r.standard_white)},
      {"save_json", flag_text(c.save_json), flag_text(r.save_json)},
      {"save_image", flag_text(c.save_image), flag_text(r.save_image)},
  };
}

std::string candidate_cells(const Candidate& c) {
  return rpad(number_text(c.gamma), 7) + rpad(number_text(c.s_thresh), 10) +
         rpad(std::to_string(c.num_morpho_iter), 17) + rpad(number_text(c.dif_white_line), 16) +
         rpad(number_text(c.standard_white_width), 22) + rpad(number_text(c.width_ratio), 13) +
         rpad(number_text(c.standard_white), 16);
}

std::string photo_table(const std::vector<PhotoReport>& photos, bool recommended) {
  std::size_t name_width = 4;
  for (const PhotoReport& p : photos) name_width = std::max(name_width, p.label.name.size());
  std::string out = "  " + pad("name", name_width) +
                    "  stripes  wear_label  seen  count    rate  agrees  wear_diff\n";
  for (const PhotoReport& p : photos) {
    const Measurement& m = recommended ? p.recommended : p.current;
    std::string diff = "-";
    if (p.label.wear) {
      diff = m.result.ok() ? format("%.2f", std::fabs(m.result.wear_rate().value() - *p.label.wear))
                           : format("%.2f", kUnmeasuredWearPenalty);
    }
    out += "  " + pad(p.label.name, name_width) + rpad(std::to_string(p.label.stripes), 9) +
           rpad(p.label.wear ? number_text(*p.label.wear) : "-", 12) +
           rpad(std::to_string(m.stripes_seen), 6) + rpad(printed_count(m), 7) +
           rpad(printed_rate(m), 8) + rpad(agrees(p.label, m) ? "yes" : "no", 8) + rpad(diff, 11) +
           "\n";
  }
  return out;
}

std::string trust_text(const ReportData& d) {
  const SearchResult& s = d.search;
  const int n = s.recommended.tally.photos;
  std::string out;
  if (!s.cross_validated) {
    out += format(
        "Too few labels to trust the result: %d labelled photo%s, fewer than %zu. No\n"
        "cross-validated figure can be given, and settings chosen on so few photos may fit\n"
        "just these photos. Treat the recommendation as a hint and label at least %zu photos\n"
        "(better 20 or more) before relying on it.\n",
        n, n == 1 ? "" : "s", kMinLabelsToTrust, kMinLabelsToTrust);
  } else {
    const int gap = s.recommended.tally.agree - s.cross_validated->agree;
    const int allowed = std::max(1, n / 10);
    if (gap > allowed) {
      out += format(
          "Caution: settings chosen without a fold's photos agree on %d photos fewer than the\n"
          "recommended settings do on all of them. The recommendation fits these photos better\n"
          "than it can be expected to fit new ones; label more photos, or more varied ones.\n",
          gap);
    } else {
      out +=
          "The cross-validated agreement is close to the agreement on all labels: the\n"
          "recommended settings can be expected to carry over to similar photos.\n";
    }
  }
  if (s.recommended.candidate == s.current.candidate) {
    out +=
        "The current settings are already as good as every candidate tried; config.json\n"
        "repeats them.\n";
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

std::string report_text(const ReportData& d) {
  const SearchResult& s = d.search;
  const Tally& rec = s.recommended.tally;
  std::string out;
  out += "crosswalk calibration report\n";
  out += "============================\n\n";
  out += format("Labels: %s: %d labelled photos used, %d of them with a wear estimate.\n",
                d.labels_path.c_str(), rec.photos, rec.wear_photos);
  out += format("Photos in %s: %zu; without a label (not used): %zu", d.photo_folder.c_str(),
                d.photos_found, d.unlabelled.size());
  for (std::size_t i = 0; i < d.unlabelled.size(); ++i) {
    out += (i == 0 ? ": " : ", ") + d.unlabelled[i];
  }
  out += ".\n";
  out += format("Label rows not used: %zu%s\n\n", d.unused_rows.size(),
                d.unused_rows.empty() ? "." : " (listed at the end).");

  out +=
      "A photo agrees on stripes when it is measured (its results line is not ERROR) and the\n"
      "number of white runs along the crossing axis longer than white_width x\n"
      "standard_white_width equals its label. The printed count is shown but not compared: on\n"
      "a standard crossing, whose gaps are as wide as its stripes, it is one more than the\n"
      "painted stripes. The wear difference is the mean of |measured wear rate - estimate| in\n"
      "percentage points over the photos with an estimate; a photo that gives ERROR counts\n"
      "100. Candidates are ranked by agreement first, then by wear difference.\n\n";

  out += "Agreement                       stripes agree          measured   wear difference\n";
  out += agreement_row("current settings", s.current.tally);
  out += agreement_row("recommended settings", rec);
  if (s.cross_validated) {
    out += agreement_row(format("cross-validated (%d folds)", s.folds), *s.cross_validated);
  } else {
    out += "  cross-validated               not computed: too few labels\n";
  }
  out += "\n" + trust_text(d) + "\n";

  out += "Settings                  current                recommended\n";
  for (const SettingRow& r : setting_rows(d.current, d.recommended)) {
    const bool flag = std::string(r.key) == "save_json" || std::string(r.key) == "save_image";
    out += "  " + pad(r.key, 24) + pad(r.current, 23) + r.recommended +
           (flag ? "  (copied)" : (r.current != r.recommended ? "  (changed)" : "")) + "\n";
  }
  out += "\n";

  out += "Best candidates over all labelled photos\n";
  out +=
      "  rank  gamma  s_thresh  num_morpho_iter  dif_white_line  standard_white_width"
      "  width_ratio  standard_white  agree  measured  wear_diff\n";
  for (std::size_t i = 0; i < s.top.size(); ++i) {
    const Choice& c = s.top[i];
    out += "  " + rpad(std::to_string(i + 1), 4) + candidate_cells(c.candidate) +
           rpad(std::to_string(c.tally.agree), 7) + rpad(std::to_string(c.tally.measured), 10) +
           rpad(wear_diff_text(c.tally), 11) + "\n";
  }
  out += "\n";

  out += "Per photo under the recommended settings (seen: stripes seen along the axis; count\n";
  out += "and rate: as the results line prints them)\n";
  out += photo_table(d.photos, true);
  out += "\nPer photo under the current settings\n";
  out += photo_table(d.photos, false);
  out += "\n";

  out += format(
      "Search: coarse grid of %zu candidates, then refined grids of %zu candidates in all;\n"
      "%d labelled photos; %.2f s on %u threads.\n",
      s.coarse_candidates, s.refined_candidates, rec.photos, s.seconds, s.threads);

  if (!d.unused_rows.empty()) {
    out += "\nLabel rows not used\n";
    for (const std::string& r : d.unused_rows) out += "  " + r + "\n";
  }
  return out;
}

}  // namespace cw::calibrate

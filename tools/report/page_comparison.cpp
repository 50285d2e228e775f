#include "tools/report/page_comparison.h"

#include "tools/report/page_rows.h"
#include "tools/report/text_encoding.h"

namespace cw::tools {

namespace {

std::string row_link(const ReportRow& row) {
  const std::string line = std::to_string(row.record.line_number);
  return "<a href=\"#row-" + line + "\">" + line + "</a>";
}

std::string wear_now(const ReportRow& row) {
  return row.record.status == RecordStatus::kOk ? html_escape(row.record.wear_text) + "%"
                                                : std::string("ERROR");
}

std::string wear_then(const EarlierCrossing& e) {
  return e.status == "ok" ? shown(e.wear_text) + "%" : std::string("ERROR");
}

std::string earlier_label(const EarlierCrossing& e) {
  return shown(e.name) + " <span class=\"note\">(line " + std::to_string(e.line) + ")</span>";
}

}  // namespace

void append_comparison_section(std::string& out, const std::vector<ReportRow>& rows,
                               const SurveyComparison& c) {
  const std::vector<std::size_t> order = pairs_by_increase(c);
  out += "<section id=\"comparison\"><h2>Change since the earlier survey (" +
         std::to_string(order.size()) +
         " pairs)</h2>\n<p class=\"note\">Earlier survey: " + shown(c.earlier_path) +
         ". Crossings are paired one to one, nearest first, by position "
         "within " +
         decimal_text(c.radius_m, 1) + " m where both photos have one, otherwise by name.</p>\n";
  if (order.empty()) {
    out += "<p class=\"none\">No crossing could be paired.</p>\n";
  } else {
    out +=
        "<table class=\"pairs\"><thead><tr><th>Line</th><th>Name</th><th>Earlier</th>"
        "<th>Earlier wear</th><th>Wear now</th><th>Change (points)</th><th>Days between</th>"
        "<th>Paired by</th></tr></thead>\n<tbody>\n";
    for (const std::size_t i : order) {
      const ReportRow& row = rows[i];
      const RowChange& ch = c.rows[i];
      const EarlierCrossing& e = c.earlier[ch.earlier];
      std::string change = "&ndash;";
      std::string cls;
      if (ch.wear_change) {
        change = (*ch.wear_change > 0 ? "+" : "") + decimal_text(*ch.wear_change, 2);
        cls =
            *ch.wear_change > 0 ? " class=\"up\"" : (*ch.wear_change < 0 ? " class=\"down\"" : "");
      }
      out += "<tr data-pair=\"" + std::to_string(row.record.line_number) + "\"" + cls + "><td>" +
             row_link(row) + "</td><td>" + shown(row.record.name) + "</td><td>" + earlier_label(e) +
             "</td><td>" + wear_then(e) + "</td><td>" + wear_now(row) +
             (check_by_eye(row) ? " <span class=\"note\">(check by eye)</span>" : "") +
             "</td><td class=\"chg\">" + change + "</td><td>" +
             (ch.days ? decimal_text(*ch.days, 1) : std::string("&ndash;")) + "</td><td>" +
             (ch.kind == RowChange::Kind::kByPosition
                  ? "position, " + decimal_text(ch.distance_m, 1) + " m"
                  : std::string("name")) +
             "</td></tr>\n";
    }
    out += "</tbody></table>\n";
  }

  // What could not be paired, so that nothing silently drops out of the comparison.
  std::string ambiguous, unpaired_now;
  int n_ambiguous = 0, n_unpaired_now = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const RowChange& ch = c.rows[i];
    if (ch.kind == RowChange::Kind::kAmbiguous) {
      ++n_ambiguous;
      ambiguous += "<li data-ambiguous=\"" + std::to_string(rows[i].record.line_number) + "\">" +
                   row_link(rows[i]) + " " + shown(rows[i].record.name) + ": could be ";
      for (std::size_t k = 0; k < ch.candidates.size(); ++k) {
        ambiguous += (k > 0 ? (k + 1 == ch.candidates.size() ? " or " : ", ") : "") +
                     earlier_label(c.earlier[ch.candidates[k]]);
      }
      ambiguous += "</li>\n";
    } else if (ch.kind == RowChange::Kind::kUnpaired) {
      ++n_unpaired_now;
      unpaired_now += "<li data-unpaired=\"" + std::to_string(rows[i].record.line_number) + "\">" +
                      row_link(rows[i]) + " " + shown(rows[i].record.name) + "</li>\n";
    }
  }
  std::string unpaired_then;
  for (const std::size_t j : c.unpaired_earlier) {
    unpaired_then += "<li data-unpaired-earlier=\"" + std::to_string(c.earlier[j].line) + "\">" +
                     earlier_label(c.earlier[j]) + ", wear " + wear_then(c.earlier[j]) + "</li>\n";
  }
  const auto list = [&](const std::string& title, int n, const std::string& items) {
    out += "<h3>" + title + " (" + std::to_string(n) + ")</h3>\n";
    out +=
        n == 0 ? "<p class=\"none\">None.</p>\n" : "<ul class=\"unpaired\">\n" + items + "</ul>\n";
  };
  list("Ambiguous: two or more earlier crossings about equally near", n_ambiguous, ambiguous);
  list("Crossings of this survey without an earlier one", n_unpaired_now, unpaired_now);
  list("Crossings of the earlier survey not found again",
       static_cast<int>(c.unpaired_earlier.size()), unpaired_then);
  out += "</section>\n";
}

}  // namespace cw::tools

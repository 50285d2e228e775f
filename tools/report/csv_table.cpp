#include "tools/report/csv_table.h"

#include "tools/report/text_encoding.h"

namespace cw::tools {

namespace {

void append_int(std::string& out, long long v) { out += std::to_string(v); }

}  // namespace

std::string flag_cell(const FlagValue& flag) {
  switch (flag.state) {
    case FlagValue::State::kRaised:
      return flag.reason;
    case FlagValue::State::kNotAvailable:
      return "not available: " + flag.reason;
    case FlagValue::State::kClear:
      break;
  }
  return {};
}

std::string second_confidence_text(const ReportRow& row) {
  if (!row.evidence || !row.evidence->second_confidence) return {};
  return decimal_text(*row.evidence->second_confidence, 2);
}

std::string second_wear_text(const ReportRow& row) {
  if (!row.evidence || !row.evidence->second_wear) return {};
  return decimal_text(*row.evidence->second_wear * 100.0, 1);
}

std::string build_csv(const std::vector<ReportRow>& rows, const SurveyComparison* comparison) {
  std::string out =
      "name,stripes,wear_percent,status,x_min,y_min,x_max,y_max,latitude,longitude,taken,check";
  for (const FlagInfo& f : kFlagInfo) {
    if (f.appended) continue;
    out += ',';
    out += f.column;
  }
  if (comparison != nullptr) {
    out += ",earlier_name,earlier_wear_percent,wear_change,days_between,paired_by,distance_m";
  }
  out += ",wear_class,second_count,second_confidence,second_wear_percent";
  for (const FlagInfo& f : kFlagInfo) {
    if (!f.appended) continue;
    out += ',';
    out += f.column;
  }
  out += ",verified_stripes,verified_wear_percent,verified_by\r\n";
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const ReportRow& row = rows[i];
    const ResultRecord& r = row.record;
    out += csv_field(r.name);
    out += ',';
    out += csv_field(r.stripes_text);
    out += ',';
    out += csv_field(r.wear_text);
    out += ',';
    out += status_text(r.status);
    if (row.corner_state == ReportRow::CornerState::kReady) {
      for (const std::int64_t v :
           {row.corners.x_min, row.corners.y_min, row.corners.x_max, row.corners.y_max}) {
        out += ',';
        append_int(out, v);
      }
    } else {
      out += ",,,,";
    }
    if (row.position) {
      out += ',' + decimal_text(row.position->latitude, 7) + ',' +
             decimal_text(row.position->longitude, 7) + ',' + csv_field(row.position->taken);
    } else {
      out += ",,,";
    }
    out += ',';
    if (r.status != RecordStatus::kUnreadable) out += check_by_eye(row) ? "yes" : "no";
    for (std::size_t f = 0; f < kFlagCount; ++f) {
      if (!kFlagInfo[f].appended) out += ',' + csv_field(flag_cell(row.flags[f]));
    }
    if (comparison != nullptr) {
      const RowChange& ch = comparison->rows[i];
      const bool paired =
          ch.kind == RowChange::Kind::kByPosition || ch.kind == RowChange::Kind::kByName;
      if (paired) {
        const EarlierCrossing& e = comparison->earlier[ch.earlier];
        out += ',' + csv_field(e.name) + ',' + csv_field(e.wear_text) + ',';
        if (ch.wear_change) out += decimal_text(*ch.wear_change, 2);
        out += ',';
        if (ch.days) out += decimal_text(*ch.days, 2);
      } else {
        out += ",,,,";
      }
      out += ',';
      out += pairing_text(ch.kind);
      out += ',';
      if (ch.kind == RowChange::Kind::kByPosition) out += decimal_text(ch.distance_m, 1);
    }
    out += ',';
    if (row.wear_class > 0) append_int(out, row.wear_class);
    out += ',';
    if (row.evidence && row.evidence->second_count) append_int(out, *row.evidence->second_count);
    out += ',' + second_confidence_text(row) + ',' + second_wear_text(row);
    for (std::size_t f = 0; f < kFlagCount; ++f) {
      if (kFlagInfo[f].appended) out += ',' + csv_field(flag_cell(row.flags[f]));
    }
    out += ',';
    if (row.verified.stripes) append_int(out, *row.verified.stripes);
    out += ',' + verified_wear_text(row.verified) + ',' + verified_by_text(row.verified);
    out += "\r\n";
  }
  return out;
}

}  // namespace cw::tools

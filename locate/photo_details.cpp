#include "locate/photo_details.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "common/utf8_text.h"
#include "measure/band_wear.h"

namespace cw::locate {
namespace {

using Json = nlohmann::ordered_json;

// NaN and the infinities are no JSON numbers; they say as little as a number that does not apply.
Json number(double v) { return std::isfinite(v) ? Json(v) : Json(nullptr); }

// A stage's reason for giving nothing: null where it gave something (no reason).
Json reason_or_null(const std::string& reason) {
  return reason.empty() ? Json(nullptr) : Json(reason);
}

template <typename T>
Json number_or_null(const std::optional<T>& v) {
  if (!v) return Json(nullptr);
  if constexpr (std::is_floating_point_v<T>) {
    return number(*v);
  } else {
    return Json(*v);
  }
}

Json point(double x, double y) { return Json::array({number(x), number(y)}); }
Json point(cv::Point p) { return Json::array({p.x, p.y}); }

Json templates_of(const PhotoDetails& d) {
  Json out = Json::array();
  for (const std::optional<TemplateScore>& t : d.templates) {
    if (!t) {
      out.push_back(nullptr);
      continue;
    }
    Json one;
    one["score"] = number(t->score);
    one["top_left"] = point(t->box.top_left);
    one["bottom_right"] = point(t->box.bottom_right);
    out.push_back(std::move(one));
  }
  return out;
}

Json window_of(const std::optional<CropWindow>& w) {
  if (!w) return nullptr;
  Json out;
  out["x_min"] = w->x_min;
  out["y_min"] = w->y_min;
  out["x_max"] = w->x_max;
  out["y_max"] = w->y_max;
  return out;
}

Json axis_of(const std::optional<measure::AxisFit>& axis) {
  if (!axis) return nullptr;
  Json out;
  out["center"] = point(axis->moments.center.x, axis->moments.center.y);
  out["angle"] = number(measure::theta(axis->segment));
  out["vec1"] = point(axis->segment.vec1);
  out["vec2"] = point(axis->segment.vec2);
  return out;
}

Json runs_of(const std::vector<measure::WhiteRun>& runs) {
  Json out = Json::array();
  for (const measure::WhiteRun& r : runs) {
    out.push_back(Json::array({r.start_x, r.end_x, number(r.length)}));
  }
  return out;
}

Json opinion_of(const std::optional<measure::SecondOpinion>& o) {
  if (!o) return nullptr;
  Json out;
  out["count"] = number_or_null(o->count);
  out["confidence"] = number_or_null(o->confidence);
  out["wear"] = number_or_null(o->wear);
  if (o->band) {
    Json band;
    band["top"] = o->band->top;
    band["bottom"] = o->band->bottom;
    band["slope"] = number(o->band->slope);
    out["band"] = std::move(band);
  } else {
    out["band"] = nullptr;
  }
  out["vanishing_point"] =
      o->vanishing_point ? point(o->vanishing_point->x, o->vanishing_point->y) : Json(nullptr);
  Json counts = Json::array();
  for (const std::optional<int>& c : o->variant_counts) counts.push_back(number_or_null(c));
  out["variant_counts"] = std::move(counts);
  out["reason"] = reason_or_null(o->reason);
  return out;
}

Json whole_photo_of(const std::optional<measure::WholePhotoCrossing>& w) {
  if (!w) return nullptr;
  Json out;
  out["count"] = number_or_null(w->count);
  out["cut_by_edge"] = number_or_null(w->cut_by_edge);
  out["in_window"] = number_or_null(w->in_window);
  if (w->outline) {
    Json corners = Json::array();
    for (const cv::Point2d& p : *w->outline) corners.push_back(point(p.x, p.y));
    out["outline"] = std::move(corners);
  } else {
    out["outline"] = nullptr;
  }
  out["reason"] = reason_or_null(w->reason);
  return out;
}

// The second opinion in the whole photo's band window: its count, how far its variants agree
// on it, the window's rows and the reason; null where the search found no band.
Json whole_photo_opinion_of(const std::optional<measure::WholePhotoCrossing>& w,
                            const std::optional<measure::SecondOpinion>& o) {
  if (!w) return nullptr;
  Json out;
  if (!w->band_window || !o) {
    out["count"] = nullptr;
    out["agreement"] = nullptr;
    out["rows"] = nullptr;
    out["reason"] = "no band of upright bars in the photo";
    return out;
  }
  out["count"] = number_or_null(o->count);
  out["agreement"] = number_or_null(measure::variant_agreement(*o));
  out["rows"] = Json::array({w->band_window->y, w->band_window->y + w->band_window->height});
  out["reason"] = reason_or_null(o->reason);
  return out;
}

Json strips_of(const std::optional<measure::StripCount>& s) {
  if (!s) return nullptr;
  Json out;
  out["count"] = number_or_null(s->count);
  out["also_given"] = s->also_given;
  out["reason"] = reason_or_null(s->reason);
  return out;
}

}  // namespace

std::string error_reason(measure::MeasureError e) {
  using measure::MeasureError;
  switch (e) {
    case MeasureError::kFewRuns:
      return "fewer than two white runs along the axis (error:1)";
    case MeasureError::kNoStripe:
      return "no white run long enough to be a stripe (error:2)";
    case MeasureError::kEmptyBand:
      return "the painted band has no height (error:3)";
    case MeasureError::kNoWhitePixel:
      return "the closed mask has no white pixel, so there is no axis";
    case MeasureError::kUndefinedWidth:
      return "a width_ratio of 1 or more leaves the stripe width undefined";
    case MeasureError::kNotMeasured:
      return "the crossing was not located";
    case MeasureError::kInternal:
      return "an unexpected failure while processing the photo";
  }
  return "an unexpected failure while processing the photo";
}

std::string details_line(const std::string& name, const measure::CountResult& result,
                         const PhotoDetails& d) {
  const measure::CountEvidence& c = d.count;
  Json line;
  line["name"] = valid_utf8(name);
  line["status"] = result.ok() ? "ok" : "error";
  line["reason"] = result.ok() ? Json(nullptr) : Json(d.reason);
  line["stripes"] = result.ok() ? Json(result.cw_num()) : Json(nullptr);
  if (!result.ok()) {
    line["wear_rate"] = nullptr;
  } else if (result.wear_rate().is_integer_zero()) {
    line["wear_rate"] = 0;  // the integer, as the results line prints it
  } else {
    line["wear_rate"] = number(result.wear_rate().value());
  }
  line["templates"] = templates_of(d);
  line["best_template"] = number_or_null(d.best_template);
  line["window"] = window_of(d.window);
  line["axis"] = axis_of(d.axis);
  line["white_share"] = number_or_null(d.white_share);
  line["white_runs"] = d.axis ? runs_of(c.runs) : Json(nullptr);
  line["stripe_width"] = number_or_null(c.stripe_width);
  line["stripes_seen"] = number_or_null(d.stripes_seen);
  line["crossing_length"] = number_or_null(c.crossing_length);
  line["reference_row"] = number_or_null(c.reference_row);
  line["axis_white"] = number_or_null(c.axis_white);
  if (c.band) {
    Json band;
    band["top"] = c.band->white_y_min;
    band["bottom"] = c.band->white_y_max;
    line["band"] = std::move(band);
  } else {
    line["band"] = nullptr;
  }
  line["expected_white"] = number_or_null(c.expected_white);
  line["white_count"] = number_or_null(c.white_count);
  line["second_opinion"] = opinion_of(d.second_opinion);
  line["whole_photo"] = whole_photo_of(d.whole_photo);
  line["whole_photo_strips"] = strips_of(d.whole_photo_strips);
  line["whole_photo_opinion"] = whole_photo_opinion_of(d.whole_photo, d.whole_photo_opinion);
  // The name is valid UTF-8 already; replacing stays as the writer's last word so that no
  // text can make the line fail.
  return line.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
}

}  // namespace cw::locate

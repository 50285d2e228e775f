#pragma once
// The check view's script and style, built into the program from review.js and review.css so
// that the page needs nothing from outside.

namespace cw::review {

extern const char* const kReviewScript;
extern const char* const kReviewStyle;

}  // namespace cw::review

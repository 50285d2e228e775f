#pragma once
// The style sheet and the script that the review page carries inline.

namespace cw::tools {

extern const char* const kPageStyle;
// Adds the sort buttons and the filter of the results to check; the page is complete without it.
extern const char* const kPageScript;

}  // namespace cw::tools

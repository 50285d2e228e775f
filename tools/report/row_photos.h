#pragma once
// Gives each row what its photo says: the position from its Exif block and its height from its
// file header.

#include <vector>

#include "tools/report/photo_files.h"
#include "tools/report/photo_lookup.h"
#include "tools/report/report_rows.h"

namespace cw::tools {

// For every row of a photo: when exactly one file of `photos` carries the row's name, its
// position (or the reason there is none) and its upright height. No file, or several files of
// that name (a.JPG and a.jpg), give no position and one warning per row naming it; so does a
// photo whose Exif block gives no position.
void attach_photos(std::vector<ReportRow>& rows, const PhotoIndex& photos, const Warn& warn);

}  // namespace cw::tools

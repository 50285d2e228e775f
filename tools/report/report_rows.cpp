#include "tools/report/report_rows.h"

#include "tools/report/text_encoding.h"

namespace cw::tools {

std::string thumbnail_url(std::string_view folder, std::string_view name) {
  return "thumbs/" + url_encode_segment(folder) + "/" +
         url_encode_segment(std::string(name) + ".jpg");
}

std::string stage_image_url(std::string_view folder, std::string_view name) {
  return "../" + url_encode_segment(folder) + "/" + url_encode_segment(std::string(name) + ".jpg");
}

}  // namespace cw::tools

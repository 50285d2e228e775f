#include "tools/survey/resources.h"

#include <optional>

#include "app/batch.h"
#include "app/image_loader.h"
#include "app/photo_header.h"
#include "locate/working_set.h"

namespace cw::survey {

std::vector<std::uint64_t> photo_working_sets(const std::string& folder,
                                              const std::vector<std::string>& files) {
  std::vector<std::uint64_t> bytes;
  bytes.reserve(files.size());
  for (const std::string& f : files) {
    const std::optional<app::JpegHeader> h = app::read_jpeg_header(folder + f);
    bytes.push_back(
        h ? locate::WorkingSetModel::photo(cv::Size(h->upright_width(), h->upright_height())) : 0);
  }
  return bytes;
}

std::uint64_t template_bytes(const std::string& folder) {
  std::uint64_t total = 0;
  for (const std::string& f : app::list_photo_files(folder)) {
    const std::optional<app::JpegHeader> h = app::read_jpeg_header(folder + f);
    if (h) total += h->decoded_bytes();
  }
  return total;
}

std::uint64_t task_memory(unsigned cpus, std::uint64_t working_set, std::uint64_t templates) {
  return app::room_for_workers(cpus, working_set, templates) + kProgramBytes;
}

std::string memory_option(std::uint64_t bytes) {
  constexpr std::uint64_t kMiB = 1024 * 1024;
  return "--mem=" + std::to_string((bytes + kMiB - 1) / kMiB) + "M";
}

bool names_memory(const std::vector<std::string>& options) {
  for (const std::string& o : options) {
    if (o == "--mem" || o.rfind("--mem=", 0) == 0 || o.rfind("--mem-per-", 0) == 0) return true;
  }
  return false;
}

}  // namespace cw::survey

#include "app/photo_check.h"

#include <sys/stat.h>

#include <mutex>

#include "app/image_loader.h"
#include "app/photo_header.h"
#include "common/console.h"
#include "common/out_of_memory.h"
#include "common/parallel.h"

namespace cw::app {

std::optional<FileStamp> file_stamp(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return std::nullopt;
  return FileStamp{static_cast<std::uintmax_t>(st.st_size),
                   static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

std::uint64_t decoding_bytes(cv::Size size) {
  constexpr std::uint64_t kDecoderBuffers = std::uint64_t{4} * 1024 * 1024;
  return std::uint64_t{2} * 3 * static_cast<std::uint64_t>(size.width) *
             static_cast<std::uint64_t>(size.height) +
         kDecoderBuffers;
}

std::vector<PhotoFile> check_photos(const std::string& folder,
                                    const std::vector<std::string>& files, MemoryBudget& budget,
                                    unsigned threads) {
  std::vector<std::optional<PhotoFile>> checked(files.size());
  Progress progress("loading " + folder, files.size(), "");
  std::mutex progress_mutex;
  std::size_t done = 0;
  parallel_for(files.size(), threads, [&](std::size_t i) {
    const std::string path = folder + files[i];
    const std::optional<FileStamp> stamp = file_stamp(path);
    const std::optional<JpegHeader> header = read_jpeg_header(path);
    // Without a header the file's size is unknown until it is decoded: it is decoded alone.
    const std::uint64_t need =
        header ? decoding_bytes(cv::Size(header->width, header->height))
               : (budget.capacity() == MemoryBudget::kUnbounded ? 0 : budget.capacity());
    cv::Mat image;
    {
      const BudgetGrant grant(budget, need);
      image = decode_image(path);
    }
    if (!image.empty() && stamp) {
      checked[i] = PhotoFile{base_name(files[i]), path, image.size(), *stamp};
    }
    image.release();
    const std::lock_guard<std::mutex> lock(progress_mutex);
    progress.update(++done);
  });
  progress.finish();

  std::vector<PhotoFile> photos;
  photos.reserve(files.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (checked[i]) {
      photos.push_back(std::move(*checked[i]));
    } else {
      warn_undecodable(folder + files[i]);
    }
  }
  return photos;
}

cv::Mat decode_checked_photo(const PhotoFile& photo) {
  cv::Mat image = decode_image(photo.path);
  if (!image.empty()) return image;
  const std::optional<FileStamp> now = file_stamp(photo.path);
  if (now && *now == photo.stamp) {
    throw OutOfMemory("decoding " + photo.path + " again, unchanged since the check decoded it");
  }
  return image;
}

}  // namespace cw::app

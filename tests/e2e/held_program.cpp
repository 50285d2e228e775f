// The crosswalk program with one step injected into its runner: photo 0 may not start until
// every other photo has been measured, so that all of them wait for their lines at once. Run by
// the end-to-end tests in place of crosswalk; it takes no arguments either.

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>

#include "app/driver.h"
#include "app/image_loader.h"

int main() {
  const std::size_t photos = cw::app::list_photo_files(cw::app::kInputFolderPath).size();
  std::mutex mutex;
  std::condition_variable changed;
  std::size_t measured = 0;

  cw::app::DriverOptions options;
  options.hooks.before_photo = [&](std::size_t i) {
    if (i != 0) return;
    std::unique_lock<std::mutex> lock(mutex);
    if (!changed.wait_for(lock, std::chrono::minutes(5), [&] { return measured + 1 >= photos; })) {
      std::fprintf(stderr, "held photo 0 was released after waiting in vain\n");
    }
  };
  options.hooks.photo_processed = [&](std::size_t i) {
    const std::lock_guard<std::mutex> lock(mutex);
    if (i != 0) ++measured;
    changed.notify_all();
  };
  return cw::app::run_program(options);
}

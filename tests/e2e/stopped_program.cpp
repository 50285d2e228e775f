// The crosswalk program that kills itself with SIGKILL at one step of its run, as a power cut or
// the kernel's memory killer would stop it: the steps are the runner's injected ones (a photo
// claimed, a photo measured, a line written, each stage file's temporary written and put in
// place), counted from 1 in the order they come. Run by the end-to-end tests in place of
// crosswalk:
//
//   crosswalk_stopped STEP WORKERS [--resume [BOOT_ID]]
//
// STEP 0 never stops; the program then ends as crosswalk does and says on standard error how many
// steps it took ("steps: N"). WORKERS is the most photos at a time (1 gives the same steps in the
// same order every time). --resume is crosswalk's own option; with BOOT_ID the resume takes that
// for the machine's boot id, as after a restart of the machine.

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/driver.h"

namespace {

std::atomic<unsigned long> steps{0};
unsigned long stop_at = 0;

void step() {
  if (++steps == stop_at) std::raise(SIGKILL);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 5 || (argc >= 4 && std::strcmp(argv[3], "--resume") != 0)) {
    std::fprintf(stderr, "usage: crosswalk_stopped STEP WORKERS [--resume [BOOT_ID]]\n");
    return 2;
  }
  stop_at = std::strtoul(argv[1], nullptr, 10);
  cw::app::DriverOptions options;
  options.workers = static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10));
  if (argc >= 4) options.resume = cw::app::Resume::kYes;
  if (argc == 5) options.boot = argv[4];
  options.hooks.before_photo = [](std::size_t) { step(); };
  options.hooks.photo_processed = [](std::size_t) { step(); };
  options.hooks.line_written = [](std::size_t) { step(); };
  options.hooks.file_written = [](const std::string&, cw::app::WriteStep) { step(); };
  const int status = cw::app::run_program(options);
  std::fprintf(stderr, "steps: %lu\n", steps.load());
  return status;
}

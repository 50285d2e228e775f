#include "tools/bench/program_run.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>

#include <opencv2/imgcodecs.hpp>
#include <stdexcept>
#include <thread>
#include "app/settings_reader.h"

#include "app/driver.h"

namespace cw::bench {
namespace {

constexpr const char* kWorkersFlag = "--program-run-workers=";
constexpr const char* kReportFlag = "--program-run-report=";

// The peak resident set size of this process since its start (VmHWM), in KiB; -1 when unknown.
// getrusage cannot serve here: across fork and exec Linux carries the parent's peak into
// ru_maxrss, while VmHWM belongs to the memory of the executed program alone.
long peak_rss_kib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return -1;
}

// Watches the peak resident set size during a run, to tell when it was reached: at the start,
// when every worker begins its first photo at once, or later in the run.
class PeakWatch {
 public:
  PeakWatch() : thread_([this] { watch(); }) {}
  ~PeakWatch() { stop(); }
  PeakWatch(const PeakWatch&) = delete;
  PeakWatch& operator=(const PeakWatch&) = delete;

  void line_written() { lines_.fetch_add(1, std::memory_order_relaxed); }
  void stop() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    stopped_.notify_all();
    if (thread_.joinable()) thread_.join();
  }
  // How many lines had been written when the peak last rose, as seen every 20 ms.
  long lines_at_peak() const { return lines_at_peak_; }

 private:
  void watch() {
    long peak = 0;
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stopped_.wait_for(lock, std::chrono::milliseconds(20), [this] { return stopping_; })) {
      const long now = peak_rss_kib();
      if (now > peak) {
        peak = now;
        lines_at_peak_ = lines_.load(std::memory_order_relaxed);
      }
    }
  }

  std::atomic<long> lines_{0};
  long lines_at_peak_ = 0;
  std::mutex mutex_;
  std::condition_variable stopped_;
  bool stopping_ = false;
  std::thread thread_;
};

const char* flag_value(int argc, char** argv, const char* flag) {
  const std::size_t n = std::strlen(flag);
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], flag, n) == 0) return argv[i] + n;
  }
  return nullptr;
}

void write_images(const std::filesystem::path& folder, const std::vector<NamedImage>& images) {
  std::filesystem::create_directories(folder);
  for (const NamedImage& image : images) {
    const std::string path = (folder / (image.name + ".JPG")).string();
    if (!cv::imwrite(path, image.image)) throw std::runtime_error("cannot write " + path);
  }
}

}  // namespace

void write_workspace(const std::string& root, const std::vector<NamedImage>& photos,
                     const std::vector<NamedImage>& templates, const Settings& settings) {
  namespace fs = std::filesystem;
  const fs::path r(root);
  write_images(r / "input" / "crosswalk", photos);
  write_images(r / "input" / "template", templates);
  fs::create_directories(r / "output");
  fs::create_directories(r / "run");
  const fs::path config = r / "input" / "config.json";
  std::ofstream out(config, std::ios::binary);
  out << app::settings_json(settings);
  if (!out.flush()) throw std::runtime_error("cannot write " + config.string());
}

ProgramRun run_program_in_child(const std::string& root, unsigned workers) {
  const std::filesystem::path r(root);
  const std::string run_dir = (r / "run").string();
  const std::string report = (r / "peak_rss_kib.txt").string();
  const std::string console = (r / "program_stdout.txt").string();
  std::filesystem::remove(report);
  const std::string workers_arg = kWorkersFlag + std::to_string(workers);
  const std::string report_arg = kReportFlag + report;
  char self[] = "/proc/self/exe";
  char* const argv[] = {self, const_cast<char*>(workers_arg.c_str()),
                        const_cast<char*>(report_arg.c_str()), nullptr};

  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error(std::string("cannot fork: ") + std::strerror(errno));
  if (pid == 0) {
    // Only async-signal-safe calls between fork and exec: this process has other threads.
    const int null_fd = open("/dev/null", O_WRONLY);
    const int out_fd = open(console.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (null_fd < 0 || out_fd < 0 || chdir(run_dir.c_str()) != 0) _exit(126);
    dup2(out_fd, STDOUT_FILENO);
    dup2(null_fd, STDERR_FILENO);
    execv(self, argv);
    _exit(127);
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) {
    throw std::runtime_error(std::string("cannot wait for the program run: ") +
                             std::strerror(errno));
  }
  ProgramRun run;
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  long kib = -1;
  std::ifstream in(report);
  if (!(in >> kib >> run.lines_at_peak) || kib < 0) {
    throw std::runtime_error("the program run in " + root + " reported no peak memory");
  }
  run.peak_rss_mib = static_cast<double>(kib) / 1024.0;
  std::ifstream printed(console);
  std::string line;
  constexpr const char* kLoaded = "[input images loaded(time taken:";
  while (std::getline(printed, line)) {
    if (line.rfind(kLoaded, 0) == 0)
      run.loading_seconds = std::atof(line.c_str() + std::strlen(kLoaded));
  }
  return run;
}

bool program_run_requested(int argc, char** argv, int& status) {
  const char* workers = flag_value(argc, argv, kWorkersFlag);
  const char* report = flag_value(argc, argv, kReportFlag);
  if (workers == nullptr || report == nullptr) return false;
  app::DriverOptions options;
  options.workers = static_cast<unsigned>(std::strtoul(workers, nullptr, 10));
  PeakWatch watch;
  options.hooks.line_written = [&watch](std::size_t) { watch.line_written(); };
  status = app::run_program(options);
  watch.stop();
  std::ofstream(report) << peak_rss_kib() << " " << watch.lines_at_peak() << "\n";
  return true;
}

}  // namespace cw::bench

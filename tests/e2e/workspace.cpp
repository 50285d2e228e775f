#include "tests/e2e/workspace.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>

#include <opencv2/imgcodecs.hpp>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "app/output_tree.h"
#include "app/settings_reader.h"

namespace cw::e2e {
namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void fail(const std::string& what) {
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

void make_folder(const fs::path& p) { fs::create_directories(p); }

bool is_listed_name(const std::string& name) {
  if (name.empty() || name[0] == '.' || name.size() < 4) return false;
  std::string ext = name.substr(name.size() - 4);
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext == ".jpg";
}

void write_image(const fs::path& path, const cv::Mat& image) {
  if (!cv::imwrite(path.string(), image)) {
    throw std::runtime_error("cannot write " + path.string());
  }
}

// Reads whatever is ready on `fd` into `sink`; false once the write end is closed.
bool drain(int fd, std::string& sink) {
  char buf[65536];
  const ssize_t n = ::read(fd, buf, sizeof buf);
  if (n > 0) {
    sink.append(buf, static_cast<std::size_t>(n));
    return true;
  }
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return true;
  return false;
}

}  // namespace

std::string config_text(const Settings& s) { return app::settings_json(s); }

std::string RunResult::describe() const {
  std::string d;
  if (timed_out) d = "timed out, ";
  d += exited ? "exit " + std::to_string(exit_code) : "signal " + std::to_string(term_signal);
  return d + "\n--- stdout ---\n" + out + "--- stderr ---\n" + err;
}

Process::Process(Process&& other) noexcept
    : pid_(other.pid_),
      out_fd_(other.out_fd_),
      err_fd_(other.err_fd_),
      reaped_(other.reaped_),
      status_(other.status_) {
  other.pid_ = -1;
  other.out_fd_ = -1;
  other.err_fd_ = -1;
  other.reaped_ = true;
}

Process::~Process() {
  if (!reaped_ && pid_ > 0) {
    ::kill(pid_, SIGKILL);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
  if (out_fd_ >= 0) ::close(out_fd_);
  if (err_fd_ >= 0) ::close(err_fd_);
}

void Process::kill(int signal) const {
  if (!reaped_ && pid_ > 0) ::kill(pid_, signal);
}

bool Process::finished() {
  if (!reaped_ && ::waitpid(pid_, &status_, WNOHANG) == pid_) reaped_ = true;
  return reaped_;
}

RunResult Process::wait(std::chrono::seconds limit) {
  RunResult r;
  const Clock::time_point deadline = Clock::now() + limit;
  bool out_open = out_fd_ >= 0;
  bool err_open = err_fd_ >= 0;
  while (out_open || err_open) {
    pollfd fds[2];
    nfds_t n = 0;
    if (out_open) fds[n++] = pollfd{out_fd_, POLLIN, 0};
    if (err_open) fds[n++] = pollfd{err_fd_, POLLIN, 0};
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0 && !r.timed_out) {
      // Past the limit: stop it; its pipes then close and the loop ends.
      r.timed_out = true;
      kill(SIGKILL);
    }
    const int wait_ms =
        r.timed_out ? 1000 : static_cast<int>(std::min<long long>(left.count(), 1000));
    const int ready = ::poll(fds, n, std::max(wait_ms, 1));
    if (ready < 0 && errno != EINTR) fail("poll");
    for (nfds_t i = 0; ready > 0 && i < n; ++i) {
      if (fds[i].revents == 0) continue;
      if (fds[i].fd == out_fd_) out_open = drain(out_fd_, r.out);
      if (fds[i].fd == err_fd_) err_open = drain(err_fd_, r.err);
    }
  }
  while (!finished()) {
    if (Clock::now() > deadline && !r.timed_out) {
      r.timed_out = true;
      kill(SIGKILL);
    }
    ::usleep(2000);
  }
  if (WIFEXITED(status_)) {
    r.exited = true;
    r.exit_code = WEXITSTATUS(status_);
  } else if (WIFSIGNALED(status_)) {
    r.term_signal = WTERMSIG(status_);
  }
  return r;
}

Workspace::Workspace() : temp_("cw_e2e_"), root_(temp_.path()) {
  make_folder(photos());
  make_folder(templates());
  make_folder(output());
  make_folder(run_folder());
}

void Workspace::write_config(const Settings& s) const { write_config_text(config_text(s)); }

void Workspace::write_config_text(const std::string& text) const { write_file(config(), text); }

void Workspace::write_photo(const std::string& name, const cv::Mat& image) const {
  write_image(photos() / name, image);
}

void Workspace::write_template(const std::string& name, const cv::Mat& image) const {
  write_image(templates() / name, image);
}

Process Workspace::start(RunAs who) const {
  StartOptions options;
  options.who = who;
  return start(options);
}

Process Workspace::start(const StartOptions& options) const {
  const RunAs who = options.who;
  fs::path program = options.program.empty() ? crosswalk_program() : options.program;
  if (who == RunAs::kUnprivileged) {
    // The build folder need not be open to other users; a copy inside the workspace is.
    const fs::path copy = root_ / "bin" / "crosswalk";
    if (!fs::exists(copy)) {
      make_folder(copy.parent_path());
      fs::copy_file(program, copy);
    }
    const fs::perms runnable = fs::perms::owner_all | fs::perms::group_read |
                               fs::perms::group_exec | fs::perms::others_read |
                               fs::perms::others_exec;
    fs::permissions(copy.parent_path(), runnable);
    fs::permissions(copy, runnable);
    program = copy;
  }
  std::vector<std::string> args;
  if (who == RunAs::kUnprivileged) {
    args = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
            program.string()};
  } else {
    args = {program.string()};
  }
  args.insert(args.end(), options.arguments.begin(), options.arguments.end());
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> environment = options.environment;
  std::vector<char*> envp;
  for (char** e = environ; *e != nullptr; ++e) envp.push_back(*e);
  for (std::string& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  const std::string cwd = run_folder().string();
  const std::string procs =
      options.cgroup.empty() ? "" : (options.cgroup / "cgroup.procs").string();
  // The child joins the group itself, so that the program starts inside it.
  rlimit as_limit{options.address_space, options.address_space};

  int out_pipe[2];
  int err_pipe[2];
  if (::pipe2(out_pipe, O_CLOEXEC) != 0) fail("pipe");
  if (::pipe2(err_pipe, O_CLOEXEC) != 0) fail("pipe");
  const pid_t pid = ::fork();
  if (pid < 0) fail("fork");
  if (pid == 0) {
    // Only async-signal-safe calls until exec.
    const int null_fd = ::open("/dev/null", O_RDONLY);
    if (null_fd < 0 || ::dup2(null_fd, STDIN_FILENO) < 0) ::_exit(126);
    if (::dup2(out_pipe[1], STDOUT_FILENO) < 0 || ::dup2(err_pipe[1], STDERR_FILENO) < 0) {
      ::_exit(126);
    }
    if (::chdir(cwd.c_str()) != 0) ::_exit(126);
    if (!procs.empty()) {
      const int fd = ::open(procs.c_str(), O_WRONLY);
      // "0" stands for the writing process itself.
      if (fd < 0 || ::write(fd, "0", 1) != 1) ::_exit(125);
      ::close(fd);
    }
    if (options.address_space != 0 && ::setrlimit(RLIMIT_AS, &as_limit) != 0) ::_exit(125);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  return Process(pid, out_pipe[0], err_pipe[0]);
}

RunResult Workspace::run(std::chrono::seconds limit, RunAs who) const {
  Process p = start(who);
  return p.wait(limit);
}

RunResult Workspace::run(std::chrono::seconds limit, const StartOptions& options) const {
  Process p = start(options);
  return p.wait(limit);
}

std::vector<std::string> Workspace::listed_photos() const {
  std::vector<std::string> names;
  for (const fs::directory_entry& e : fs::directory_iterator(photos())) {
    const std::string name = e.path().filename().string();
    if (is_listed_name(name) && !e.is_directory()) names.push_back(name);
  }
  return names;
}

std::vector<std::string> Workspace::output_entries() const {
  std::vector<std::string> names;
  std::error_code ec;
  for (const fs::directory_entry& e : fs::directory_iterator(output(), ec)) {
    if (e.path().filename() == app::kRunRecordFileName) continue;
    std::error_code type_ec;
    names.push_back(e.path().filename().string() + (e.is_directory(type_ec) ? "/" : ""));
  }
  std::sort(names.begin(), names.end());
  return names;
}

void Workspace::open_to_everyone() const {
  const fs::perms folder = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                           fs::perms::others_read | fs::perms::others_exec;
  const fs::perms file = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                         fs::perms::others_read;
  fs::permissions(root_, folder);
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(root_)) {
    if (e.is_symlink()) continue;
    if (e.is_directory()) {
      fs::permissions(e.path(), folder);
    } else if (e.path().filename() == "crosswalk") {
      fs::permissions(e.path(), folder);
    } else {
      fs::permissions(e.path(), file);
    }
  }
}

bool under_sanitizers() {
#if defined(__SANITIZE_ADDRESS__)
  return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  return true;
#else
  return false;
#endif
#else
  return false;
#endif
}

fs::path crosswalk_program() {
  const char* dir = std::getenv("CROSSWALK_BIN_DIR");
  if (dir == nullptr || *dir == '\0') {
    throw std::runtime_error("CROSSWALK_BIN_DIR is not set; run the tests through ctest");
  }
  return fs::path(dir) / "crosswalk";
}

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end + 1 - start));
    start = end + 1;
  }
  return lines;
}

std::string base_name_of(const std::string& file_name) {
  return file_name.substr(0, file_name.size() - 4);
}

std::string jpeg_bytes(const cv::Mat& image) {
  std::vector<uchar> buf;
  if (!cv::imencode(".jpg", image, buf)) throw std::runtime_error("cannot encode a JPEG");
  return std::string(buf.begin(), buf.end());
}

std::string with_exif_orientation(const std::string& jpeg, int orientation) {
  // APP1: marker, length 34 (counting itself), "Exif\0\0", then a little-endian TIFF header
  // whose first directory, at offset 8, holds one entry: tag 0x0112 (orientation), type SHORT,
  // count 1, the value; no further directory.
  const unsigned char app1[] = {0xFF,
                                0xE1,
                                0x00,
                                0x22,
                                'E',
                                'x',
                                'i',
                                'f',
                                0x00,
                                0x00,
                                'I',
                                'I',
                                0x2A,
                                0x00,
                                0x08,
                                0x00,
                                0x00,
                                0x00,
                                0x01,
                                0x00,
                                0x12,
                                0x01,
                                0x03,
                                0x00,
                                0x01,
                                0x00,
                                0x00,
                                0x00,
                                static_cast<unsigned char>(orientation),
                                0x00,
                                0x00,
                                0x00,
                                0x00,
                                0x00,
                                0x00,
                                0x00};
  static_assert(sizeof app1 == 2 + 34, "the segment length counts everything after the marker");
  if (jpeg.size() < 2 || static_cast<unsigned char>(jpeg[0]) != 0xFF ||
      static_cast<unsigned char>(jpeg[1]) != 0xD8) {
    throw std::invalid_argument("not a JPEG");
  }
  return jpeg.substr(0, 2) + std::string(reinterpret_cast<const char*>(app1), sizeof app1) +
         jpeg.substr(2);
}

}  // namespace cw::e2e

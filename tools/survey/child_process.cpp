#include "tools/survey/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <system_error>

extern char** environ;

namespace cw::survey {
namespace {

using Clock = std::chrono::steady_clock;

// This process's environment with `changes` applied, as "NAME=value" strings.
std::vector<std::string> environment_with(const std::vector<std::string>& changes) {
  std::map<std::string, std::string> entries;
  std::vector<std::string> order;
  auto put = [&](const std::string& entry) {
    const std::string name = entry.substr(0, entry.find('='));
    if (entries.find(name) == entries.end()) order.push_back(name);
    entries[name] = entry;
  };
  for (char** e = environ; *e != nullptr; ++e) put(*e);
  for (const std::string& c : changes) put(c);
  std::vector<std::string> result;
  for (const std::string& name : order) result.push_back(entries[name]);
  return result;
}

std::string path_of(const std::vector<std::string>& variables) {
  for (const std::string& e : variables) {
    if (e.rfind("PATH=", 0) == 0) return e.substr(5);
  }
  return "";
}

std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> p;
  for (std::string& s : strings) p.push_back(s.data());
  p.push_back(nullptr);
  return p;
}

// Reads what is ready on `fd` into `sink`; false once the writing end is closed.
bool drain(int fd, std::string& sink) {
  char buffer[65536];
  const ssize_t n = ::read(fd, buffer, sizeof buffer);
  if (n > 0) {
    sink.append(buffer, static_cast<std::size_t>(n));
    return true;
  }
  return n < 0 && (errno == EINTR || errno == EAGAIN);
}

}  // namespace

std::string CommandResult::describe() const {
  if (!started) return "could not be started";
  if (timed_out) return "timed out";
  if (exited) return "exit " + std::to_string(exit_code);
  return "signal " + std::to_string(term_signal);
}

std::optional<std::string> find_on_path(const std::string& program, const std::string& path) {
  if (program.find('/') != std::string::npos) {
    // Made absolute, so that it is still found after a change of working folder.
    if (::access(program.c_str(), X_OK) != 0) return std::nullopt;
    std::error_code ec;
    const std::filesystem::path full = std::filesystem::absolute(program, ec);
    return ec ? program : full.string();
  }
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find(':', start);
    if (end == std::string::npos) end = path.size();
    std::string folder = path.substr(start, end - start);
    if (folder.empty()) folder = ".";
    const std::string candidate = folder + "/" + program;
    struct stat st {};
    if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        ::access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
    start = end + 1;
  }
  return std::nullopt;
}

std::optional<std::string> find_program(const std::string& program) {
  const char* path = std::getenv("PATH");
  return find_on_path(program, path != nullptr ? path : "");
}

CommandResult run_command(const std::vector<std::string>& argv, const CommandOptions& options) {
  CommandResult result;
  std::vector<std::string> variables = environment_with(options.environment);
  const std::optional<std::string> program = find_on_path(argv.at(0), path_of(variables));
  if (!program) {
    result.err = argv[0] + ": not found on the PATH";
    return result;
  }
  std::vector<std::string> args = argv;
  std::vector<char*> arg_pointers = pointers(args);
  std::vector<char*> env_pointers = pointers(variables);

  int out_pipe[2];
  int err_pipe[2];
  if (::pipe2(out_pipe, O_CLOEXEC) != 0) {
    result.err = std::string("pipe: ") + std::strerror(errno);
    return result;
  }
  if (::pipe2(err_pipe, O_CLOEXEC) != 0) {
    result.err = std::string("pipe: ") + std::strerror(errno);
    ::close(out_pipe[0]);
    ::close(out_pipe[1]);
    return result;
  }
  const pid_t pid = ::fork();
  if (pid == 0) {
    // The child: only async-signal-safe calls until exec.
    const int null_fd = ::open("/dev/null", O_RDONLY);
    if (null_fd >= 0) ::dup2(null_fd, STDIN_FILENO);
    ::dup2(out_pipe[1], STDOUT_FILENO);
    ::dup2(err_pipe[1], STDERR_FILENO);
    if (!options.folder.empty() && ::chdir(options.folder.c_str()) != 0) _exit(127);
    ::execve(program->c_str(), arg_pointers.data(), env_pointers.data());
    _exit(127);
  }
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  if (pid < 0) {
    result.err = std::string("fork: ") + std::strerror(errno);
    ::close(out_pipe[0]);
    ::close(err_pipe[0]);
    return result;
  }
  result.started = true;

  const Clock::time_point deadline = Clock::now() + options.limit;
  bool out_open = true;
  bool err_open = true;
  while (out_open || err_open) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0 && !result.timed_out) {
      result.timed_out = true;
      ::kill(pid, SIGKILL);
    }
    const short out_events = out_open ? POLLIN : 0;
    const short err_events = err_open ? POLLIN : 0;
    pollfd fds[2] = {{out_pipe[0], out_events, 0}, {err_pipe[0], err_events, 0}};
    // After the kill, a grandchild may still hold the pipes: give it a moment, then stop reading.
    const int wait_ms = result.timed_out ? 1000 : static_cast<int>(std::min<long long>(left, 1000));
    const int ready = ::poll(fds, 2, wait_ms);
    if (ready < 0 && errno != EINTR) break;
    if (result.timed_out && (ready == 0 || Clock::now() > deadline + std::chrono::seconds(3))) {
      break;
    }
    if (out_open && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) {
      out_open = drain(out_pipe[0], result.out);
    }
    if (err_open && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) {
      err_open = drain(err_pipe[0], result.err);
    }
  }
  ::close(out_pipe[0]);
  ::close(err_pipe[0]);

  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) {
    result.exited = true;
    result.exit_code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.term_signal = WTERMSIG(status);
  }
  return result;
}

}  // namespace cw::survey

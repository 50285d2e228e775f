#include "tools/survey/collect.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "app/stage_files.h"

namespace cw::survey {
namespace {

// Removes the temporary file unless the rename took it.
class TemporaryFile {
 public:
  explicit TemporaryFile(std::string path) : path_(std::move(path)) {}
  ~TemporaryFile() {
    if (!path_.empty()) std::remove(path_.c_str());
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  const std::string& path() const { return path_; }
  void release() { path_.clear(); }

 private:
  std::string path_;
};

[[noreturn]] void fail(const std::string& what, int err) {
  throw app::RunAborted(what + ": " + std::strerror(err));
}

// Appends the whole file at `source` to `fd`; returns the line feeds copied.
std::size_t copy_into(int fd, const std::string& source, const std::string& target) {
  const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) fail("cannot read " + source, errno);
  std::size_t lines = 0;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(in, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int err = errno;
      ::close(in);
      fail("cannot read " + source, err);
    }
    if (n == 0) break;
    for (ssize_t i = 0; i < n; ++i) lines += buffer[i] == '\n';
    ssize_t done = 0;
    while (done < n) {
      const ssize_t w = ::write(fd, buffer + done, static_cast<std::size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) {
        const int err = errno;
        ::close(in);
        fail("cannot write " + target, err);
      }
      done += w;
    }
  }
  ::close(in);
  return lines;
}

}  // namespace

CollectResult collect_parts(const Plan& plan, const SurveyFolder& folder,
                            const app::OutputTree& output) {
  CollectResult result;
  std::error_code ec;
  for (std::size_t n = 1; n <= plan.shards.size(); ++n) {
    if (!std::filesystem::is_regular_file(folder.part_file(plan.id, n), ec)) {
      result.incomplete.push_back(n);
    }
  }
  if (!result.written()) return result;

  const std::string results = output.results_file();
  // In the output folder itself: a rename does not cross file systems. The leading dot keeps
  // it out of the program's listings; it never outlives this call.
  TemporaryFile temporary(output.root() + ".results.txt." + plan.id + ".tmp");
  const int fd = ::open(temporary.path().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) fail("cannot create " + temporary.path(), errno);
  try {
    for (std::size_t n = 1; n <= plan.shards.size(); ++n) {
      result.lines += copy_into(fd, folder.part_file(plan.id, n), temporary.path());
    }
  } catch (...) {
    ::close(fd);
    throw;
  }
  if (::fsync(fd) != 0) {
    const int err = errno;
    ::close(fd);
    fail("cannot write " + temporary.path(), err);
  }
  if (::close(fd) != 0) fail("cannot write " + temporary.path(), errno);
  if (std::rename(temporary.path().c_str(), results.c_str()) != 0) {
    fail("cannot replace " + results, errno);
  }
  temporary.release();
  try {
    folder.mark_collected(plan.id);
  } catch (const std::exception& e) {
    throw app::RunAborted(e.what());
  }
  return result;
}

}  // namespace cw::survey

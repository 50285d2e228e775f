#include "common/file_writes.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace cw {
namespace {

[[noreturn]] void fail(const char* verb, const std::string& path, int err,
                       const char* step = nullptr) {
  const std::string reason = std::strerror(err);
  std::string what = std::string(verb) + " " + path + ": " + reason;
  if (step != nullptr) what += std::string(" (") + step + ")";
  throw FileError(what, path, reason);
}

std::string folder_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Beside `path`, hidden by its leading dot so that no folder listing of the programs takes it
// for one of their files; the process id and a count keep two writers of one path apart.
std::string temporary_beside(const std::string& path) {
  static std::atomic<unsigned long> count{0};
  const std::size_t slash = path.rfind('/');
  const std::size_t name = slash == std::string::npos ? 0 : slash + 1;
  return path.substr(0, name) + "." + path.substr(name) + ".tmp-" + std::to_string(::getpid()) +
         "-" + std::to_string(count.fetch_add(1));
}

// 0, or the errno of the failure.
int write_all(int fd, const std::string& content) {
  std::size_t done = 0;
  while (done < content.size()) {
    const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

// Opens `path` with `flags`, writes `content`, flushes it to disk when asked and closes it: 0, or
// the errno of the first step that failed.
int write_through(const std::string& path, int flags, const std::string& content, bool flush) {
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0666);
  if (fd < 0) return errno;
  int err = write_all(fd, content);
  if (err == 0 && flush && ::fsync(fd) != 0) err = errno;
  if (::close(fd) != 0 && err == 0) err = errno;
  return err;
}

// 0, or the errno of the failure.
int sync_path(const std::string& path, int flags) {
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
  if (fd < 0) return errno;
  const int err = ::fsync(fd) == 0 ? 0 : errno;
  ::close(fd);
  return err;
}

// A folder that the file system cannot flush (some network and virtual file systems refuse)
// leaves the rename as durable as that file system makes it; there is nothing more to do.
int sync_folder(const std::string& folder) {
  const int err = sync_path(folder, O_RDONLY | O_DIRECTORY);
  return err == EINVAL || err == ENOTSUP ? 0 : err;
}

}  // namespace

void write_file(const std::string& path, const std::string& content) {
  if (const int err = write_through(path, O_WRONLY | O_CREAT | O_TRUNC, content, false)) {
    fail("cannot write", path, err);
  }
}

void append_file(const std::string& path, const std::string& content, IfMissing if_missing) {
  const int create = if_missing == IfMissing::kCreate ? O_CREAT : 0;
  if (const int err = write_through(path, O_WRONLY | O_APPEND | create, content, false)) {
    fail("cannot append to", path, err);
  }
}

void write_file_durably(const std::string& path, const std::string& content) {
  const std::string temporary = temporary_beside(path);
  int err = write_through(temporary, O_WRONLY | O_CREAT | O_EXCL, content, true);
  if (err == 0 && std::rename(temporary.c_str(), path.c_str()) != 0) err = errno;
  if (err != 0) {
    ::unlink(temporary.c_str());
    fail("cannot write", path, err);
  }
  if (const int folder_err = sync_folder(folder_of(path))) {
    fail("cannot write", path, folder_err, "flushing its folder");
  }
}

void rename_durably(const std::string& from, const std::string& to) {
  int err = sync_path(from, O_RDONLY);
  if (err == 0 && std::rename(from.c_str(), to.c_str()) != 0) err = errno;
  if (err != 0) fail("cannot write", to, err);
  if (const int folder_err = sync_folder(folder_of(to))) {
    fail("cannot write", to, folder_err, "flushing its folder");
  }
}

std::size_t keep_first_lines(const std::string& path, std::size_t lines) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) fail("cannot cut", path, errno);
  std::size_t complete = 0;
  off_t kept = 0;  // bytes up to the end of the last complete line kept
  off_t offset = 0;
  char buffer[65536];
  while (complete < lines) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int err = errno;
      ::close(fd);
      fail("cannot cut", path, err);
    }
    if (n == 0) break;
    for (ssize_t i = 0; i < n && complete < lines; ++i) {
      if (buffer[i] != '\n') continue;
      ++complete;
      kept = offset + i + 1;
    }
    offset += n;
  }
  int err = ::ftruncate(fd, kept) == 0 ? 0 : errno;
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err != 0) fail("cannot cut", path, err);
  return complete;
}

}  // namespace cw

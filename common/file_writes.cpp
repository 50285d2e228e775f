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

constexpr const char* kTemporaryMark = ".crosswalk-tmp-";

// The final extension of a file name, its dot included: ".jpg" of "a.b.jpg"; empty when there is
// none (a leading dot does not begin one).
std::string extension_of(const std::string& file) {
  const std::size_t dot = file.rfind('.');
  return dot == std::string::npos || dot == 0 ? std::string() : file.substr(dot);
}

bool all_digits(const std::string& text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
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

// Reads the open file `fd` from where it stands, a chunk at a time, handing each to
// take(bytes, count) until it returns false or the file ends. On a read error `fd` is closed and
// FileError thrown with `verb`.
template <typename Take>
void read_chunks(int fd, const char* verb, const std::string& path, Take take) {
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int err = errno;
      ::close(fd);
      fail(verb, path, err);
    }
    if (n == 0 || !take(buffer, static_cast<std::size_t>(n))) return;
  }
}

}  // namespace

std::optional<std::string> read_file(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return std::nullopt;
    fail("cannot read", path, errno);
  }
  std::string text;
  read_chunks(fd, "cannot read", path, [&text](const char* bytes, std::size_t count) {
    text.append(bytes, count);
    return true;
  });
  ::close(fd);
  return text;
}

void write_file(const std::string& path, const std::string& content) {
  if (const int err = write_through(path, O_WRONLY | O_CREAT | O_TRUNC, content, false)) {
    fail("cannot write", path, err);
  }
}

std::string temporary_path(const std::string& path, bool keep_extension) {
  // The process id and a count keep two writers of one path apart.
  static std::atomic<unsigned long> count{0};
  const std::size_t slash = path.rfind('/');
  const std::size_t name = slash == std::string::npos ? 0 : slash + 1;
  const std::string file = path.substr(name);
  return path.substr(0, name) + "." + file + kTemporaryMark + std::to_string(::getpid()) + "-" +
         std::to_string(count.fetch_add(1)) + (keep_extension ? extension_of(file) : "");
}

std::optional<std::string> temporary_of(const std::string& entry_name) {
  const std::size_t mark = entry_name.rfind(kTemporaryMark);
  if (entry_name.empty() || entry_name[0] != '.' || mark == std::string::npos || mark < 2) {
    return std::nullopt;
  }
  const std::string file = entry_name.substr(1, mark - 1);
  const std::string rest = entry_name.substr(mark + std::strlen(kTemporaryMark));
  const std::size_t dash = rest.find('-');
  if (dash == std::string::npos || !all_digits(rest.substr(0, dash))) return std::nullopt;
  const std::string after = rest.substr(dash + 1);
  const std::string extension = extension_of(file);
  std::string count = after;
  if (!extension.empty() && after.size() > extension.size() &&
      after.compare(after.size() - extension.size(), extension.size(), extension) == 0) {
    count = after.substr(0, after.size() - extension.size());
  }
  if (!all_digits(count)) return std::nullopt;
  return file;
}

int rename_file(const std::string& from, const std::string& to) {
  return std::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

void write_file_replacing(const std::string& path, const std::string& content) {
  const std::string temporary = temporary_path(path);
  int err = write_through(temporary, O_WRONLY | O_CREAT | O_EXCL, content, false);
  if (err == 0) err = rename_file(temporary, path);
  if (err != 0) {
    ::unlink(temporary.c_str());
    fail("cannot write", path, err);
  }
}

void sync_file_system(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) fail("cannot flush", path, errno);
  const int err = ::syncfs(fd) == 0 ? 0 : errno;
  ::close(fd);
  if (err != 0) fail("cannot flush", path, err);
}

void append_file(const std::string& path, const std::string& content, IfMissing if_missing) {
  const int create = if_missing == IfMissing::kCreate ? O_CREAT : 0;
  if (const int err = write_through(path, O_WRONLY | O_APPEND | create, content, false)) {
    fail("cannot append to", path, err);
  }
}

void append_file_durably(const std::string& path, const std::string& content,
                         IfMissing if_missing) {
  const int create = if_missing == IfMissing::kCreate ? O_CREAT : 0;
  if (const int err = write_through(path, O_WRONLY | O_APPEND | create, content, true)) {
    fail("cannot append to", path, err);
  }
}

void write_file_durably(const std::string& path, const std::string& content) {
  const std::string temporary = temporary_path(path);
  int err = write_through(temporary, O_WRONLY | O_CREAT | O_EXCL, content, true);
  if (err == 0) err = rename_file(temporary, path);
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
  if (err == 0) err = rename_file(from, to);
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
  if (lines > 0) {
    read_chunks(fd, "cannot cut", path, [&](const char* bytes, std::size_t count) {
      for (std::size_t i = 0; i < count && complete < lines; ++i) {
        if (bytes[i] != '\n') continue;
        ++complete;
        kept = offset + static_cast<off_t>(i) + 1;
      }
      offset += static_cast<off_t>(count);
      return complete < lines;
    });
  }
  int err = ::ftruncate(fd, kept) == 0 ? 0 : errno;
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err != 0) fail("cannot cut", path, err);
  return complete;
}

}  // namespace cw

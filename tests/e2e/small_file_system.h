#pragma once
// A small file system for the tests whose output runs out of room: a tmpfs mounted over a folder
// (as root) for as long as the object lives.

#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

namespace cw::e2e {

// A tmpfs of `bytes` mounted on `folder` while the object lives; `error` says why not, when it
// cannot be mounted (not root, no mount permission in this container).
class SmallFileSystem {
 public:
  SmallFileSystem(const std::filesystem::path& folder, std::uintmax_t bytes) : folder_(folder) {
    std::filesystem::create_directories(folder);
    if (::geteuid() != 0) {
      error_ = "mounting a tmpfs needs root";
      return;
    }
    const std::string options = "size=" + std::to_string(bytes);
    if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) != 0) {
      error_ = std::string("cannot mount a tmpfs: ") + std::strerror(errno);
      return;
    }
    mounted_ = true;
  }
  ~SmallFileSystem() {
    if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
  }
  SmallFileSystem(const SmallFileSystem&) = delete;
  SmallFileSystem& operator=(const SmallFileSystem&) = delete;

  const std::string& error() const { return error_; }

 private:
  std::filesystem::path folder_;
  bool mounted_ = false;
  std::string error_;
};

}  // namespace cw::e2e

#pragma once
// Putting a file in place so that it survives a crash or a power cut: a reader, then or after a
// restart, finds the old file or the new one, whole, never a part of either. Every program of the
// project replaces its files this way.

#include <stdexcept>
#include <string>

namespace cw {

// A file that could not be put in place. The text reads "cannot write <path>: <reason>", the
// reason being what the file system said.
class FileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Writes exactly `content` to `path`, creating or replacing it: into a temporary file in the
// same folder (hidden, and unique to this call), flushed to disk, renamed onto `path`, and the
// folder flushed so that the rename lasts too. On failure the temporary file is removed, `path`
// is left as it was and FileError is thrown.
void write_file_durably(const std::string& path, const std::string& content);

// Puts the finished file `from` in place as `to`, which must lie on the same file system (a
// folder beside it, usually the same one): `from` is flushed to disk, renamed onto `to`, and the
// folder of `to` flushed. On failure `from` is left where it was and FileError is thrown.
void rename_durably(const std::string& from, const std::string& to);

}  // namespace cw

#pragma once
// Writing files, the ways the programs do: a file replaced whole, a line appended, a file put in
// place through a temporary name, and a file put in place durably, so that a reader, then or
// after a crash or a power cut, finds the old file or the new one, whole, never a part of either;
// and reading a file back whole.

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>

namespace cw {

// A file that could not be written. what() reads "cannot write <path>: <reason>" ("cannot append
// to ..." for an append), the reason being what the file system said.
class FileError : public std::runtime_error {
 public:
  FileError(const std::string& what, std::string path, std::string reason)
      : std::runtime_error(what), path_(std::move(path)), reason_(std::move(reason)) {}
  const std::string& path() const { return path_; }
  const std::string& reason() const { return reason_; }

 private:
  std::string path_;
  std::string reason_;
};

// The whole content of the file at `path`; nullopt when there is no such file. Throws FileError
// ("cannot read <path>: <reason>") when it cannot be read.
std::optional<std::string> read_file(const std::string& path);

// Creates `path` or empties it, writes exactly `content` and closes it; nothing is flushed to
// disk. A reader may see the file half written. Throws FileError.
void write_file(const std::string& path, const std::string& content);

// The name under which the file `path` is written before it is put in place: beside it, hidden
// by a leading dot so that no folder listing of the programs takes it for one of their files,
// marked as the programs' own and unique to this process and call:
// "out/img_gray/.a.jpg.crosswalk-tmp-4242-7" for "out/img_gray/a.jpg". With `keep_extension`
// the file's own extension follows once more ("....crosswalk-tmp-4242-7.jpg"), for a writer that
// chooses its format by the extension.
std::string temporary_path(const std::string& path, bool keep_extension = false);

// For a name found in a folder: the file name whose temporary it is ("a.jpg" for
// ".a.jpg.crosswalk-tmp-4242-7.jpg"), when it has the form temporary_path gives; nullopt for
// every other name.
std::optional<std::string> temporary_of(const std::string& entry_name);

// Writes exactly `content` to `path`, creating or replacing it, through a temporary file beside it
// that is renamed onto it: a process killed part way leaves the old file or the new one at `path`,
// never a part of either. Nothing is flushed to disk. On failure the temporary file is removed,
// `path` is left as it was and FileError is thrown.
void write_file_replacing(const std::string& path, const std::string& content);

// Flushes to disk everything written so far to the file system that holds `path` (a file or a
// folder). Throws FileError.
void sync_file_system(const std::string& path);

// Whether append_file may create the file it appends to.
enum class IfMissing { kCreate, kFail };

// Opens `path` for appending, writes exactly `content` and closes it: once it returns, the
// bytes are in the file for every reader, though not yet flushed to disk. Throws FileError.
void append_file(const std::string& path, const std::string& content, IfMissing if_missing);

// append_file, and the file flushed to disk before it returns. Throws FileError.
void append_file_durably(const std::string& path, const std::string& content, IfMissing if_missing);

// Writes exactly `content` to `path`, creating or replacing it: into a temporary file in the
// same folder (hidden, and unique to this call), flushed to disk, renamed onto `path`, and the
// folder flushed so that the rename lasts too. On failure the temporary file is removed, `path`
// is left as it was and FileError is thrown.
void write_file_durably(const std::string& path, const std::string& content);

// Renames `from` onto `to` (on the same file system), replacing it, and flushes nothing: for a
// file that needs no flush of its own, such as a stage image (the run record's checkpoints flush
// the stage files together) or a survey's finished part taken back to be continued. Returns 0,
// or the errno of the failure, `from` then left where it was. Every rename of the programs goes
// through here or through rename_durably.
int rename_file(const std::string& from, const std::string& to);

// Puts the finished file `from` in place as `to`, which must lie on the same file system (a
// folder beside it, usually the same one): `from` is flushed to disk, renamed onto `to`, and the
// folder of `to` flushed. On failure `from` is left where it was and FileError is thrown.
void rename_durably(const std::string& from, const std::string& to);

// Cuts the file of lines at `path` to its first `lines` complete lines (each ending in "\n"),
// dropping every byte after them, a final line without its line feed included; a file holding
// fewer complete lines keeps them all and loses only such a final part. Returns the complete lines
// the file holds afterwards. Nothing is flushed to disk. Throws FileError ("cannot cut <path>:
// <reason>"), a missing file included.
std::size_t keep_first_lines(const std::string& path, std::size_t lines);

}  // namespace cw

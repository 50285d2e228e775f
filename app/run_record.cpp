#include "app/run_record.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <nlohmann/json.hpp>
#include <system_error>

#include "app/write_failures.h"
#include "common/file_writes.h"

namespace cw::app {
namespace {

using nlohmann::json;
// The header keeps its keys in the order written, for a reader of the file.
using nlohmann::ordered_json;

constexpr int kFormat = 1;

// Whether `text` is valid UTF-8, which a JSON string must be.
bool is_utf8(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    std::size_t more = 0;
    unsigned long code = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      more = 1;
      code = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      more = 2;
      code = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      more = 3;
      code = c & 0x07;
    } else {
      return false;
    }
    if (i + more >= text.size()) return false;
    for (std::size_t k = 1; k <= more; ++k) {
      const auto d = static_cast<unsigned char>(text[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      code = (code << 6) | (d & 0x3F);
    }
    // Overlong forms, surrogates and values beyond Unicode are not UTF-8.
    static const unsigned long kLeast[] = {0, 0x80, 0x800, 0x10000};
    if (code < kLeast[more] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    i += more + 1;
  }
  return true;
}

// File names are bytes and need not be UTF-8: those that are not are kept as hexadecimal.
ordered_json bytes_value(const std::string& bytes) {
  if (is_utf8(bytes)) return bytes;
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    hex += kDigits[b >> 4];
    hex += kDigits[b & 0xF];
  }
  return ordered_json{{"hex", hex}};
}

std::string bytes_of(const json& value) {
  if (value.is_string()) return value.get<std::string>();
  const std::string hex = value.at("hex").get<std::string>();
  if (hex.size() % 2 != 0) throw std::invalid_argument("odd hexadecimal text");
  std::string bytes;
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  }
  return bytes;
}

ordered_json listed_value(const ListedFile& f) {
  ordered_json j{{"file", bytes_value(f.file)}};
  if (f.stamp) {
    j["bytes"] = f.stamp->bytes;
    j["modified_ns"] = f.stamp->modified_ns;
  }
  return j;
}

// A count or size: nlohmann would take -1 or 2.5 for one without a word.
std::uint64_t count_of(const json& value) {
  if (!value.is_number_unsigned()) throw std::invalid_argument("not a count: " + value.dump());
  return value.get<std::uint64_t>();
}

ListedFile listed_of(const json& j) {
  ListedFile f;
  f.file = bytes_of(j.at("file"));
  if (j.contains("bytes")) {
    const json& modified = j.at("modified_ns");
    if (!modified.is_number_integer())
      throw std::invalid_argument("not a time: " + modified.dump());
    f.stamp = FileStamp{count_of(j.at("bytes")), modified.get<std::int64_t>()};
  }
  return f;
}

std::string entry_line(const ordered_json& entry) { return entry.dump() + "\n"; }

}  // namespace

std::string run_record_header(const RunRecord& r) {
  ordered_json templates = ordered_json::array();
  for (const ListedFile& t : r.identity.templates) templates.push_back(listed_value(t));
  ordered_json photos = ordered_json::array();
  for (const RecordedPhoto& p : r.photos) {
    ordered_json j = listed_value(p.listed);
    j["checked"] = p.checked;
    photos.push_back(j);
  }
  ordered_json header;
  header["run_record"] = kFormat;
  header["version"] = bytes_value(r.identity.version);
  header["settings"] = bytes_value(r.identity.settings);
  header["templates"] = templates;
  header["photos"] = photos;
  header["boot"] = bytes_value(r.boot);
  header["recorded"] = r.recorded;
  header["durable"] = r.durable;
  return entry_line(header);
}

RunRecord parse_run_record(const std::string& text, const std::string& source) {
  RunRecord r;
  std::size_t line_number = 0;
  std::size_t start = 0;
  try {
    for (std::size_t end = text.find('\n'); end != std::string::npos;
         start = end + 1, end = text.find('\n', start)) {
      ++line_number;
      const json j = json::parse(text.begin() + static_cast<long>(start),
                                 text.begin() + static_cast<long>(end));
      if (line_number == 1) {
        if (!j.is_object() || !j.contains("run_record") || j.at("run_record") != kFormat) {
          throw RunRecordError(source + ": not a run record of this version's kind");
        }
        r.identity.version = bytes_of(j.at("version"));
        r.identity.settings = bytes_of(j.at("settings"));
        for (const json& t : j.at("templates")) r.identity.templates.push_back(listed_of(t));
        for (const json& p : j.at("photos")) {
          r.photos.push_back(RecordedPhoto{listed_of(p), p.at("checked").get<bool>()});
        }
        r.boot = bytes_of(j.at("boot"));
        r.recorded = count_of(j.at("recorded"));
        r.durable = count_of(j.at("durable"));
        continue;
      }
      if (!j.is_object() || j.size() != 1) throw std::invalid_argument("not an entry");
      if (j.contains("recorded")) {
        r.recorded = std::max<std::size_t>(r.recorded, count_of(j.at("recorded")));
      } else if (j.contains("durable")) {
        r.durable = std::max<std::size_t>(r.durable, count_of(j.at("durable")));
      } else if (j.contains("finished") && j.at("finished") == true) {
        r.finished = true;
      } else {
        throw std::invalid_argument("not an entry");
      }
    }
  } catch (const RunRecordError&) {
    throw;
  } catch (const std::exception& e) {
    throw RunRecordError(source + ": line " + std::to_string(line_number) +
                         " cannot be read: " + e.what());
  }
  if (line_number == 0) throw RunRecordError(source + ": holds no record");
  return r;
}

std::optional<RunRecord> read_run_record(const std::string& path) {
  std::error_code ec;
  if (!std::filesystem::exists(std::filesystem::symlink_status(path, ec))) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in && !in.eof()) throw RunRecordError(path + ": cannot be read");
  return parse_run_record(text, path);
}

void remove_record_temporaries(const std::string& path) {
  namespace fs = std::filesystem;
  const fs::path record(path);
  const fs::path folder = record.has_parent_path() ? record.parent_path() : fs::path(".");
  std::error_code ec;
  for (const fs::directory_entry& e : fs::directory_iterator(folder, ec)) {
    if (temporary_of(e.path().filename().string()) == record.filename().string()) {
      std::error_code remove_ec;
      fs::remove(e.path(), remove_ec);
    }
  }
}

std::string boot_id() {
  std::ifstream in("/proc/sys/kernel/random/boot_id");
  std::string id;
  std::getline(in, id);
  return id;
}

RunJournal::RunJournal(std::string path, RunRecord record, std::vector<std::string> flushed,
                       std::chrono::seconds interval)
    : path_(std::move(path)),
      record_(std::move(record)),
      flushed_(std::move(flushed)),
      interval_(interval),
      recorded_(record_.recorded),
      durable_(record_.durable) {}

void RunJournal::start() {
  write_file_durably(path_, run_record_header(record_));
  const std::lock_guard<std::mutex> lock(mutex_);
  last_checkpoint_ = std::chrono::steady_clock::now();
  failures_at_start_ = run_write_failures().count();
}

void RunJournal::append(const std::string& entry, bool flush) {
  if (flush) {
    append_file_durably(path_, entry, IfMissing::kFail);
  } else {
    append_file(path_, entry, IfMissing::kFail);
  }
}

void RunJournal::recorded(std::size_t photos) {
  const std::lock_guard<std::mutex> lock(mutex_);
  // Once a file could not be written, no later photo counts as having all its files: which
  // photo it belonged to is not known, but it came after the photos recorded so far, whose
  // files were all written before they were told. A later resume writes them again.
  if (photos <= recorded_ || run_write_failures().count() > failures_at_start_) return;
  recorded_ = photos;
  try {
    append(entry_line(ordered_json{{"recorded", photos}}), false);
  } catch (const FileError&) {
    // Left out: a later resume redoes these photos.
  }
  if (checkpointing_ || std::chrono::steady_clock::now() - last_checkpoint_ < interval_) {
    return;
  }
  checkpointing_ = true;
  // Flushing a file system may take seconds on a busy disk: not on a worker's time. The
  // checkpoint before has ended, as checkpointing_ was clear.
  background_.start([this, photos] { checkpoint(photos); });
}

bool RunJournal::checkpoint(std::size_t photos) {
  // Everything of the first `photos` photos was written before they were told recorded; once the
  // file systems are flushed, it is on disk.
  bool flushed = true;
  for (const std::string& p : flushed_) {
    try {
      sync_file_system(p);
    } catch (const FileError&) {
      flushed = false;
    }
  }
  const std::lock_guard<std::mutex> lock(mutex_);
  checkpointing_ = false;
  last_checkpoint_ = std::chrono::steady_clock::now();
  if (!flushed || photos <= durable_) return flushed;
  try {
    append(entry_line(ordered_json{{"durable", photos}}), true);
    durable_ = photos;
    return true;
  } catch (const FileError&) {
    return false;
  }
}

void RunJournal::flush_all() {
  background_.wait();
  std::size_t target = 0;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    target = recorded_;
    checkpointing_ = true;
  }
  checkpoint(target);
}

void RunJournal::finish() { append(entry_line(ordered_json{{"finished", true}}), true); }

}  // namespace cw::app

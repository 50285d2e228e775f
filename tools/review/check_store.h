#pragma once
// The inspector's checks on disk: every save reads checks.csv afresh, puts the one entry in and
// writes the file back through the one durable write, under a lock, so that saves from two tabs
// at once both stand and a server killed at any moment leaves the file as it was or as it is
// after the save. A file holding a line that does not parse is never written: the inspector's
// line is theirs to mend, and every save is refused until it is.

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tools/report/checks_file.h"
#include "tools/review/request_rules.h"

namespace cw::review {

class CheckStore {
 public:
  explicit CheckStore(std::string path) : path_(std::move(path)) {}

  struct Listing {
    std::vector<tools::Check> checks;
    std::string problem;  // the first bad line, or a file that cannot be read; empty when none
  };
  Listing list() const;

  // What a save did: the stored check (nullopt when it cleared one), or why nothing was saved.
  struct Saved {
    bool ok = false;
    std::optional<tools::Check> check;
    std::string problem;
  };
  // Stores `request` stamped with `checked_at`.
  Saved save(const CheckRequest& request, const std::string& checked_at);

  const std::string& path() const { return path_; }

 private:
  std::string path_;
  mutable std::mutex mutex_;
};

// Now in UTC, "2027-01-04T09:30:00Z".
std::string utc_now_text();

}  // namespace cw::review

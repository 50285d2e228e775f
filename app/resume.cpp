#include "app/resume.h"

#include <algorithm>

#include "app/image_loader.h"
#include "locate/result_record.h"

namespace cw::app {
namespace {

[[noreturn]] void refuse(const std::string& why) { throw ResumeRefused(why); }

// The complete lines of `text` (each with its "\n") and whether a partial line follows them.
struct Lines {
  std::vector<std::string> complete;
  bool partial = false;
};

Lines split(const std::string& text) {
  Lines l;
  std::size_t start = 0;
  for (std::size_t end = text.find('\n'); end != std::string::npos;
       start = end + 1, end = text.find('\n', start)) {
    l.complete.push_back(text.substr(start, end + 1 - start));
  }
  l.partial = start < text.size();
  return l;
}

std::string quoted(const std::string& name) { return "\"" + name + "\""; }

const ListedFile* find(const std::vector<ListedFile>& files, const std::string& name) {
  for (const ListedFile& f : files) {
    if (f.file == name) return &f;
  }
  return nullptr;
}

void check_identity(const ResumeInput& in, const RunIdentity& was) {
  const RunIdentity& now = in.identity;
  if (was.version != now.version) {
    refuse("the stopped run was made by crosswalk " + was.version + ", this is crosswalk " +
           now.version);
  }
  if (was.settings != now.settings) {
    refuse("the settings file " + in.settings_path + " changed since the stopped run");
  }
  const std::string changed =
      "the templates in " + in.template_folder + " changed since the stopped run: ";
  for (std::size_t i = 0; i < std::max(was.templates.size(), now.templates.size()); ++i) {
    if (i < was.templates.size() && i < now.templates.size() &&
        was.templates[i] == now.templates[i]) {
      continue;
    }
    if (i < was.templates.size()) {
      const ListedFile& w = was.templates[i];
      const ListedFile* n = find(now.templates, w.file);
      if (n == nullptr) refuse(changed + w.file + " is gone");
      if (n->stamp != w.stamp)
        refuse(changed + w.file + " changed (its size or modification time)");
    }
    if (i < now.templates.size() && find(was.templates, now.templates[i].file) == nullptr) {
      refuse(changed + now.templates[i].file + " is new");
    }
    refuse(changed + "their order is not the same");
  }
}

// The photos of the kept lines must lie at the start of today's listing, unchanged, in the same
// order; files between them that the stopped run's check refused may be gone. Returns the
// listing's entries up to the last of them, with the check's verdicts: the new record's start.
std::vector<RecordedPhoto> match_kept_photos(const ResumeInput& in,
                                             const std::vector<RecordedPhoto>& was,
                                             std::size_t kept) {
  const std::vector<ListedFile>& now = in.listing;
  std::vector<RecordedPhoto> matched;
  std::size_t i = 0;  // in the record
  std::size_t lines = 0;
  while (lines < kept) {
    const RecordedPhoto& r = was[i];
    const std::size_t j = matched.size();  // in today's listing
    if (j < now.size() && now[j] == r.listed) {
      matched.push_back(r);
      if (r.checked) ++lines;
      ++i;
      continue;
    }
    const ListedFile* today = find(now, r.listed.file);
    if (!r.checked && today == nullptr) {
      ++i;  // a file that got no line is gone: it would get none today either
      continue;
    }
    const std::string has_line =
        r.checked ? ", which has its line in " + in.lines_path + "," : std::string();
    if (today == nullptr) {
      refuse("the photo " + r.listed.file + has_line + " is gone from " + in.photo_folder);
    }
    if (today->stamp != r.listed.stamp) {
      refuse("the photo " + r.listed.file + has_line +
             " changed since the stopped run (its size or modification time)");
    }
    // It is listed later today than in the record: another file came before it.
    const std::string& before = now[j].file;
    const bool known = std::any_of(was.begin(), was.end(),
                                   [&](const RecordedPhoto& p) { return p.listed.file == before; });
    if (!known) {
      std::string last = r.listed.file;
      for (std::size_t k = i; k < was.size() && lines < kept; ++k) {
        if (was[k].checked) {
          ++lines;
          last = was[k].listed.file;
        }
      }
      // NOLINTNEXTLINE(performance-inefficient-string-concatenation): one message, on a refusal
      refuse("the photo " + before + " is new and comes before " + last +
             ", whose line is kept, in the listing of " + in.photo_folder);
    }
    refuse("the order of the photos changed: " + before + " now comes before " + r.listed.file +
           " in " + in.photo_folder);
  }
  return matched;
}

}  // namespace

ResumePlan plan_resume(const ResumeInput& in) {
  ResumePlan plan;
  if (!in.record) {
    if (in.lines && in.lines->find('\n') != std::string::npos) {
      refuse(in.lines_path + " holds lines but there is no run record " + in.record_path +
             " beside it: they were written by a version that kept none, or the record was "
             "removed");
    }
    return plan;
  }
  const RunRecord& record = *in.record;
  const Lines lines = split(in.lines.value_or(""));
  // After a restart of the machine, only what the last checkpoint flushed to disk is certain to
  // be whole: the lines and files of the first `durable` photos.
  const bool same_boot = !in.boot.empty() && in.boot == record.boot;
  const std::size_t considered =
      same_boot ? lines.complete.size() : std::min(lines.complete.size(), record.durable);
  std::vector<const RecordedPhoto*> with_lines;
  for (const RecordedPhoto& p : record.photos) {
    if (p.checked) with_lines.push_back(&p);
  }
  bool listing_unchanged = in.listing.size() == record.photos.size();
  for (std::size_t i = 0; listing_unchanged && i < in.listing.size(); ++i) {
    listing_unchanged = in.listing[i] == record.photos[i].listed;
  }
  if (considered == 0) {
    if (!lines.complete.empty()) {
      plan.from_start =
          "the machine restarted since the run stopped, and none of its lines was known to be on "
          "disk";
    } else if (in.lines && !in.lines->empty()) {
      plan.from_start = "the stopped run wrote no complete line";
    }
    // A finished run of no photo at all has nothing to keep and nothing to do.
    const bool nothing_changed = record.identity.version == in.identity.version &&
                                 record.identity.settings == in.identity.settings &&
                                 record.identity.templates == in.identity.templates &&
                                 listing_unchanged;
    if (record.finished && with_lines.empty() && in.lines && in.lines->empty() && nothing_changed) {
      plan.kind = ResumeKind::kFinished;
    }
    return plan;
  }

  check_identity(in, record.identity);
  for (std::size_t i = 0; i < considered; ++i) {
    const std::string& line = lines.complete[i];
    if (!locate::results_line_name(std::string_view(line).substr(0, line.size() - 1))) {
      refuse("line " + std::to_string(i + 1) + " of " + in.lines_path + " is not a results line");
    }
  }
  if (considered > with_lines.size()) {
    refuse(in.lines_path + " holds " + std::to_string(considered) + " lines, more than the " +
           std::to_string(with_lines.size()) + " photos of the stopped run");
  }
  for (std::size_t i = 0; i < considered; ++i) {
    const std::string& line = lines.complete[i];
    const std::string name =
        *locate::results_line_name(std::string_view(line).substr(0, line.size() - 1));
    const std::string& file = with_lines[i]->listed.file;
    if (name != base_name(file)) {
      refuse("line " + std::to_string(i + 1) + " of " + in.lines_path + " is the line of " +
             quoted(name) + ", but the stopped run's photo " + std::to_string(i + 1) + " is " +
             file);
    }
  }

  // Lines whose photos may not have all their files are written again, with those files.
  const std::size_t recorded = same_boot ? record.recorded : record.durable;
  plan.kept_lines = std::min(considered, recorded);
  plan.lines_again = lines.complete.size() - plan.kept_lines;
  plan.partial_line = lines.partial;

  plan.kept_photos = match_kept_photos(in, record.photos, plan.kept_lines);
  plan.first_file = plan.kept_photos.size();

  const bool everything_kept =
      plan.kept_lines == with_lines.size() && plan.lines_again == 0 && !plan.partial_line;
  plan.kind = record.finished && everything_kept && listing_unchanged ? ResumeKind::kFinished
                                                                      : ResumeKind::kGoOn;
  return plan;
}

}  // namespace cw::app

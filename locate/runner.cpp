#include "locate/runner.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <list>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>

#include "common/console.h"
#include "common/out_of_memory.h"
#include "common/parallel.h"
#include "locate/working_set.h"

namespace cw::locate {
namespace {

// For each photo, the index of the latest earlier photo with the same base name, or -1. Photos
// that share a name share their output files, so they must run one after the other.
std::vector<long> same_name_predecessors(const std::vector<PhotoFile>& photos) {
  std::vector<long> previous(photos.size(), -1);
  std::map<std::string, long> last_seen;
  for (std::size_t i = 0; i < photos.size(); ++i) {
    auto [it, inserted] = last_seen.try_emplace(photos[i].name, static_cast<long>(i));
    if (!inserted) {
      previous[i] = it->second;
      it->second = static_cast<long>(i);
    }
  }
  return previous;
}

// The templates of one photo being matched, shared with workers that have nothing else to do.
struct MatchJob {
  const cv::Mat* photo = nullptr;
  std::size_t count = 0;  // templates
  std::size_t next = 0;   // the next template to hand out
  std::size_t running = 0;
  TemplateMatches matches;
  std::size_t failed_index = 0;  // of `failure`, the earliest template that threw
  std::exception_ptr failure;
};

// One run of run_photos. Every member below `mutex_` is guarded by it.
class Run {
 public:
  Run(const PhotoSteps& stages, const std::vector<PhotoFile>& photos,
      const std::vector<NamedImage>& templates, int method, LineSink& lines,
      const RunOptions& options, MemoryBudget& budget)
      : stages_(stages),
        photos_(photos),
        templates_(templates),
        method_(method),
        lines_(lines),
        options_(options),
        budget_(budget),
        predecessor_(same_name_predecessors(photos)),
        finished_(photos.size()),
        done_(photos.size(), 0),
        stop_(photos.size()),
        progress_("detecting", 0, "枚") {}

  void execute() {
    // Beyond one worker per photo, more workers can only take templates of running photos.
    const std::size_t useful = photos_.size() * std::max<std::size_t>(1, templates_.size());
    const unsigned workers =
        static_cast<unsigned>(std::min<std::size_t>(std::max(1u, options_.workers), useful));
    parallel_for(workers, workers, [this](std::size_t) { guarded_work(); });
    progress_.finish();
    if (failure_) std::rethrow_exception(failure_);
  }

 private:
  // What a photo keeps from the end of its processing until its records are written.
  struct Finished {
    PhotoOutcome outcome;
    cv::Mat image;  // the decoded photo, kept only when the outline is drawn on it
    std::uint64_t held = 0;
  };

  bool save_image() const { return stages_.save_image(); }

  // Ends the run where one worker would have stopped: photos before `photo` still get their
  // lines and records, none from `photo` on, and the earliest failure is the one reported.
  void fail_at(std::size_t photo, std::exception_ptr e) {
    if (photo < stop_) {
      stop_ = photo;
      failure_ = std::move(e);
    }
    changed_.notify_all();
  }

  // Runs `step` with the lock released; returns what it threw, if anything.
  template <typename Step>
  std::exception_ptr unlocked(std::unique_lock<std::mutex>& lock, const Step& step) {
    lock.unlock();
    std::exception_ptr e;
    try {
      step();
    } catch (...) {
      e = std::current_exception();
    }
    lock.lock();
    return e;
  }

  void release(std::uint64_t bytes) {
    budget_.release(bytes);
    changed_.notify_all();
  }

  void write_records(std::unique_lock<std::mutex>& lock, std::size_t k) {
    Finished& f = *finished_[k];
    const std::exception_ptr e = unlocked(lock, [&] {
      NamedImage photo{photos_[k].name, f.image};
      stages_.record_outputs(photo, f.outcome);
    });
    release(f.held);
    finished_[k].reset();
    if (e) {
      fail_at(k + 1, e);  // the photo's line is on disk already
      return;
    }
    done_[k] = 1;
    progress_.update(++finished_count_);
    changed_.notify_all();
    std::size_t recorded = recorded_;
    while (recorded < done_.size() && done_[recorded]) ++recorded;
    if (recorded > recorded_) {
      recorded_ = recorded;
      if (options_.recorded) {
        if (const std::exception_ptr told = unlocked(lock, [&] { options_.recorded(recorded); })) {
          fail_at(recorded, told);
        }
      }
    }
  }

  void append_due_lines(std::unique_lock<std::mutex>& lock) {
    appending_ = true;
    while (next_line_ < stop_ && finished_[next_line_]) {
      const std::size_t k = next_line_;
      const PhotoOutcome& outcome = finished_[k]->outcome;
      if (const std::exception_ptr e = unlocked(lock, [&] {
            stages_.record_line(lines_, photos_[k].name, outcome);
            if (options_.hooks.line_written) options_.hooks.line_written(k);
          })) {
        fail_at(k, e);
        break;
      }
      ++next_line_;
      records_.push_back(k);
      changed_.notify_all();
    }
    appending_ = false;
    changed_.notify_all();  // workers waiting to see whether more work can come
  }

  // Takes one template of a photo still being matched, when the budget has room for the extra
  // matching buffers. False when there is nothing to take.
  bool help_matching(std::unique_lock<std::mutex>& lock) {
    for (MatchJob* job : jobs_) {
      if (job->next >= job->count) continue;
      const std::uint64_t need = WorkingSetModel::matching(job->photo->size());
      if (!budget_.try_acquire(need)) return false;
      const std::size_t t = job->next++;
      ++job->running;
      match_one(lock, *job, t);
      --job->running;
      release(need);
      return true;
    }
    return false;
  }

  void match_one(std::unique_lock<std::mutex>& lock, MatchJob& job, std::size_t t) {
    std::optional<TemplateMatch> m;
    const NamedImage& templ = templates_[t];
    const std::exception_ptr e = unlocked(lock, [&] {
      if (template_fits(templ.image, job.photo->size())) {
        m = match_template(*job.photo, templ.image, method_);
      }
    });
    if (e) {
      if (!job.failure || t < job.failed_index) {
        job.failure = e;
        job.failed_index = t;
      }
      job.next = job.count;  // what is left would only be thrown away
    } else {
      job.matches[t] = m;
    }
    changed_.notify_all();
  }

  // The matcher of one photo: its worker takes the templates in order, idle workers may take
  // some of them; the choice among the matches does not depend on who computed which.
  TemplateMatches match_shared(const cv::Mat& photo) {
    MatchJob job;
    job.photo = &photo;
    job.count = templates_.size();
    job.matches.assign(job.count, std::nullopt);
    std::unique_lock<std::mutex> lock(mutex_);
    const auto place = jobs_.insert(jobs_.end(), &job);
    changed_.notify_all();
    for (;;) {
      if (job.next < job.count) {
        match_one(lock, job, job.next++);
      } else if (job.running > 0) {
        changed_.wait(lock);
      } else {
        break;
      }
    }
    jobs_.erase(place);
    if (job.failure) std::rethrow_exception(job.failure);
    return std::move(job.matches);
  }

  // The processing of photo `i` by the worker that claimed it, without the lock.
  Finished process(std::size_t i) {
    const PhotoFile& file = photos_[i];
    if (options_.hooks.before_photo) options_.hooks.before_photo(i);
    Finished f;
    cv::Mat image = options_.read(i, file);
    if (image.empty()) {
      warn(file.name + ": " + file.path +
           " changed since it was checked and no longer decodes; it gets an ERROR line");
      f.outcome = PhotoOutcome{};
      f.outcome.details.reason = "the photo changed since it was checked and no longer decodes";
      return f;
    }
    f.outcome = stages_.process_photo(NamedImage{file.name, image}, templates_, method_,
                                      [this](const cv::Mat& photo, const std::vector<NamedImage>&,
                                             int) { return match_shared(photo); });
    if (save_image() && f.outcome.window) f.image = std::move(image);
    f.held = WorkingSetModel::waiting(file.size, save_image());
    return f;
  }

  void work() {
    std::unique_lock<std::mutex> lock(mutex_);
    std::optional<std::size_t> claimed;  // handed to this worker, not started yet
    std::uint64_t granted = 0;           // what the budget holds for `claimed`
    for (;;) {
      // Records first: they finish photos, and a later photo of the same name waits for that.
      if (!records_.empty()) {
        const std::size_t k = records_.front();
        records_.pop_front();
        write_records(lock, k);
        continue;
      }
      if (claimed && *claimed >= stop_) {
        claimed.reset();
        --in_progress_;
        release(granted);
      }
      if (!claimed) {
        // Photos are claimed in listing order, and only with their working set granted: the
        // earliest photo without a line always has its memory, so the run cannot stall on
        // memory that waiting photos hold.
        if (next_photo_ < stop_) {
          const std::uint64_t need = WorkingSetModel::photo(photos_[next_photo_].size);
          if (budget_.try_acquire(need)) {
            claimed = next_photo_++;
            granted = need;
            ++in_progress_;
            continue;
          }
        }
        if (help_matching(lock)) continue;
        // Nothing left to claim, nothing being processed and no lines being appended: nothing
        // more can come to this worker.
        if (next_photo_ >= stop_ && in_progress_ == 0 && !appending_) return;
        changed_.wait(lock);
        continue;
      }
      const long prev = predecessor_[*claimed];
      if (prev >= 0 && !done_[static_cast<std::size_t>(prev)]) {
        if (!help_matching(lock)) changed_.wait(lock);
        continue;
      }
      const std::size_t i = *claimed;
      claimed.reset();
      Finished f;
      const std::exception_ptr e = unlocked(lock, [&] {
        f = process(i);
        if (options_.hooks.photo_processed) options_.hooks.photo_processed(i);
      });
      --in_progress_;
      if (e) {
        release(granted);
        fail_at(i, e);
        continue;
      }
      // Until its records are written the photo keeps only what they need.
      release(granted - std::min(granted, f.held));
      f.held = std::min(granted, f.held);
      finished_[i] = std::move(f);
      // While another worker appends, it takes this line too when its turn comes.
      if (!appending_) append_due_lines(lock);
    }
  }

  // An exception outside the steps above must not end a thread on its own: it stops the run at
  // the first line not yet written.
  void guarded_work() {
    try {
      work();
    } catch (...) {
      const std::lock_guard<std::mutex> lock(mutex_);
      fail_at(next_line_, std::current_exception());
    }
  }

  const PhotoSteps& stages_;
  const std::vector<PhotoFile>& photos_;
  const std::vector<NamedImage>& templates_;
  const int method_;
  LineSink& lines_;
  const RunOptions& options_;
  MemoryBudget& budget_;
  const std::vector<long> predecessor_;

  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t next_photo_ = 0;                     // the next photo to hand out
  std::size_t in_progress_ = 0;                    // claimed and not yet processed
  std::vector<std::optional<Finished>> finished_;  // set when processed, reset once recorded
  std::size_t next_line_ = 0;                      // the next photo to get its line
  bool appending_ = false;                         // a worker is appending lines
  std::deque<std::size_t> records_;  // photos whose line is written but not their records
  std::vector<char> done_;           // photos whose records are written
  std::size_t recorded_ = 0;         // photos from the first on whose records are written
  std::size_t finished_count_ = 0;
  std::list<MatchJob*> jobs_;  // photos whose templates are being matched
  std::size_t stop_;
  std::exception_ptr failure_;
  Progress progress_;
};

}  // namespace

void run_photos(const PhotoSteps& stages, const std::vector<PhotoFile>& photos,
                const std::vector<NamedImage>& templates, int method, LineSink& lines,
                const RunOptions& options) {
  if (!options.read) throw std::invalid_argument("run_photos: no way to read the photos given");
  MemoryBudget unbounded;
  Run run(stages, photos, templates, method, lines, options,
          options.budget != nullptr ? *options.budget : unbounded);
  run.execute();
}

}  // namespace cw::locate

#include "locate/crosswalk.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <map>
#include <mutex>
#include <opencv2/imgproc.hpp>
#include <system_error>
#include <thread>

#include "app/console.h"
#include "app/image_loader.h"
#include "app/stage_files.h"
#include "condition/colour_suppression.h"
#include "condition/gamma.h"
#include "condition/masks.h"
#include "locate/result_record.h"
#include "measure/axis.h"
#include "measure/stripe_runs.h"

namespace cw::locate {
namespace {

using measure::CountResult;
using measure::MeasureError;

PhotoOutcome failed(MeasureError e, std::optional<CropWindow> window = std::nullopt) {
  return PhotoOutcome{CountResult::failure(e), window};
}

measure::CountParams count_params(const Settings& s) {
  measure::CountParams p;
  p.dif_white_line = s.dif_white_line;
  p.standard_white_width = s.standard_white_width;
  p.width_ratio = s.width_ratio;
  p.standard_white = s.standard_white;
  return p;
}

// For each photo, the index of the latest earlier photo with the same base name, or -1. Photos
// that share a name share their output files, so they must run one after the other.
std::vector<long> same_name_predecessors(const std::vector<NamedImage>& targets) {
  std::vector<long> previous(targets.size(), -1);
  std::map<std::string, long> last_seen;
  for (std::size_t i = 0; i < targets.size(); ++i) {
    auto [it, inserted] = last_seen.try_emplace(targets[i].name, static_cast<long>(i));
    if (!inserted) {
      previous[i] = it->second;
      it->second = static_cast<long>(i);
    }
  }
  return previous;
}

}  // namespace

crosswalk::crosswalk(const Settings& settings, const app::OutputTree& output, unsigned workers)
    : settings_(settings), output_(output), workers_(workers) {
  if (workers_ == 0) workers_ = std::max(1u, std::thread::hardware_concurrency());
}

std::vector<NamedImage> crosswalk::image_read(const std::string& folder_path) const {
  return app::image_read(folder_path);
}

cv::Mat crosswalk::resize(int x, int y, const cv::Mat& image) const {
  cv::Mat out;
  cv::resize(image, out, cv::Size(x, y), 0, 0, cv::INTER_LINEAR);
  return out;
}

cv::Mat crosswalk::gray(const cv::Mat& image) const {
  return condition::gray(image, settings_.num_morpho_iter);
}

cv::Mat crosswalk::hsv(const cv::Mat& image) const {
  return condition::hsv(image, settings_.s_thresh);
}

std::optional<measure::AxisSegment> crosswalk::PCA(const cv::Mat& image,
                                                   const std::string& filename) const {
  const std::optional<measure::AxisSegment> axis = measure::PCA(image);
  if (axis && settings_.save_image) {
    cv::Mat drawing = app::read_stage_image(output_, app::kStageGray, filename);
    if (drawing.empty()) {
      app::warn("cannot read back " + output_.stage_file(app::kStageGray, filename, ".jpg") +
                "; no " + app::kStagePca + " image for this photo");
    } else {
      measure::draw_axis(drawing, *axis);
      app::write_stage_image(output_, app::kStagePca, filename, drawing);
    }
  }
  return axis;
}

CountResult crosswalk::counter(const cv::Mat& image, const cv::Mat& image_original,
                               const std::string& filename, const measure::AxisSegment& vec) const {
  const measure::CounterOutput out =
      measure::counter(image, image_original, vec, count_params(settings_));
  if (out.ends && settings_.save_image) {
    // The folder rule comes before the read-back here, as the drawing order has it.
    output_.prepare_stage_folder(app::kStageWidth);
    cv::Mat drawing = app::read_stage_image(output_, app::kStageGray, filename);
    if (drawing.empty()) {
      app::warn("cannot read back " + output_.stage_file(app::kStageGray, filename, ".jpg") +
                "; no " + app::kStageWidth + " image for this photo");
    } else {
      measure::draw_ends(drawing, out.ends->first, out.ends->second);
      app::write_stage_image(output_, app::kStageWidth, filename, drawing);
    }
  }
  return out.result;
}

PhotoOutcome crosswalk::process_photo(const NamedImage& photo,
                                      const std::vector<NamedImage>& templates, int method) const {
  const std::string& name = photo.name;
  const cv::Size size = photo.image.size();
  std::optional<CropWindow> window;
  try {
    const std::optional<TemplateBox> box = locate_crossing(photo.image, templates, method);
    if (!box) {
      app::warn(name + ": no template fits inside the photo; it cannot be located");
      return failed(MeasureError::kNoUsableTemplate);
    }
    if (settings_.save_image) {
      cv::Mat detected = photo.image.clone();
      draw_template_box(detected, *box);
      app::write_stage_image(output_, app::kStageDetected, name, detected);
    }
    window = crop_window(*box, size);
    if (window->empty()) {
      app::warn(name + ": the crop window is empty");
      return failed(MeasureError::kEmptyWindow, window);
    }
    const cv::Mat img_resize = stretch_crop(photo.image, *window, size);
    if (settings_.save_image) {
      app::write_stage_image(output_, app::kStageTransformed, name, img_resize);
    }
    const cv::Mat gamma_img =
        condition::apply_gamma(img_resize, condition::gamma_table(settings_.gamma));
    const cv::Mat img_hsv = hsv(gamma_img);
    const condition::Masks masks = condition::make_masks(img_hsv, settings_.num_morpho_iter);
    if (settings_.save_image) {
      app::write_stage_image(output_, app::kStageHsv, name, img_hsv);
      app::write_stage_image(output_, app::kStageGray, name, masks.closed);
    }
    const std::optional<measure::AxisSegment> axis = PCA(masks.closed, name);
    if (!axis) {
      app::warn(name + ": " + measure::to_string(MeasureError::kNoWhitePixel));
      return failed(MeasureError::kNoWhitePixel, window);
    }
    const CountResult result = counter(masks.closed, masks.raw, name, *axis);
    if (!result.ok() && result.error() != MeasureError::kFewRuns &&
        result.error() != MeasureError::kNoStripe && result.error() != MeasureError::kEmptyBand) {
      app::warn(name + ": " + measure::to_string(result.error()));
    }
    return PhotoOutcome{result, window};
  } catch (const app::RunAborted&) {
    throw;
  } catch (const std::exception& e) {
    app::warn(name + ": cannot be processed: " + e.what());
    return failed(MeasureError::kInternal, window);
  }
}

void crosswalk::record_photo(NamedImage& photo, const PhotoOutcome& outcome) const {
  app::append_results_line(output_, results_line(photo.name, outcome.result));
  record_outputs(photo, outcome);
}

void crosswalk::record_outputs(NamedImage& photo, const PhotoOutcome& outcome) const {
  // A photo that could not be located has no window, and so neither outline nor corner file.
  if (!outcome.window) return;
  try {
    if (settings_.save_image) {
      draw_window_outline(photo.image, *outcome.window);
      app::write_stage_image(output_, app::kStageDetectedAfter, photo.name, photo.image);
    }
  } catch (const std::exception& e) {
    app::warn(photo.name + ": cannot draw the window outline: " + e.what());
  }
  if (settings_.save_json) {
    app::write_stage_text(output_, app::kStageJsonAfter, photo.name, ".json",
                          corner_file_text(*outcome.window));
  }
}

void crosswalk::cw_detector(std::vector<NamedImage>& targets,
                            const std::vector<NamedImage>& templates, int method) const {
  app::empty_results_file(output_);
  app::Progress progress("detecting", 0, "枚");

  const std::size_t count = targets.size();
  const std::vector<long> predecessor = same_name_predecessors(targets);

  // Photos are handed out in listing order and processed side by side. A processed photo's
  // outcome waits until every earlier photo has its line; one worker at a time then appends the
  // lines that are due, in listing order, and queues the photos' remaining records for any free
  // worker. A slow photo thus holds back the lines after it, never the processing of later
  // photos. A photo whose base name an earlier photo shares starts only once that photo's files
  // are all written. Everything below is guarded by `mutex`.
  std::mutex mutex;
  std::condition_variable changed;
  std::size_t next_photo = 0;                                // the next photo to hand out
  std::vector<std::optional<PhotoOutcome>> outcomes(count);  // set when a photo is processed
  std::size_t next_line = 0;                                 // the next photo to get its line
  bool appending = false;                                    // a worker is appending lines
  std::deque<std::size_t> records;   // photos whose line is written but not their records
  std::vector<char> done(count, 0);  // photos whose records are written
  std::size_t finished = 0;
  // A failure ends the run where one worker would have stopped: the photos before `stop` still
  // get their lines and records, no photo from `stop` on gets either, and the failure of the
  // earliest photo is the one reported.
  std::size_t stop = count;
  std::exception_ptr failure;

  auto fail_at = [&](std::size_t photo, std::exception_ptr e) {
    if (photo < stop) {
      stop = photo;
      failure = std::move(e);
    }
    changed.notify_all();
  };

  // Runs `step` with `lock` released; returns what it threw, if anything.
  auto unlocked = [](std::unique_lock<std::mutex>& lock, const auto& step) {
    lock.unlock();
    std::exception_ptr e;
    try {
      step();
    } catch (...) {
      e = std::current_exception();
    }
    lock.lock();
    return e;
  };

  auto write_records = [&](std::unique_lock<std::mutex>& lock, std::size_t k) {
    if (std::exception_ptr e = unlocked(lock, [&] { record_outputs(targets[k], *outcomes[k]); })) {
      fail_at(k + 1, e);  // the photo's line is on disk already
      return;
    }
    done[k] = 1;
    progress.update(++finished);
    changed.notify_all();
  };

  auto append_due_lines = [&](std::unique_lock<std::mutex>& lock) {
    appending = true;
    while (next_line < stop && outcomes[next_line]) {
      const std::size_t k = next_line;
      if (std::exception_ptr e = unlocked(lock, [&] {
            app::append_results_line(output_, results_line(targets[k].name, outcomes[k]->result));
          })) {
        fail_at(k, e);
        break;
      }
      ++next_line;
      records.push_back(k);
      changed.notify_all();
    }
    appending = false;
  };

  auto work = [&]() {
    std::unique_lock<std::mutex> lock(mutex);
    std::optional<std::size_t> claimed;  // handed to this worker, not started yet
    for (;;) {
      // Records first: they finish photos, and a later photo of the same name waits for that.
      if (!records.empty()) {
        const std::size_t k = records.front();
        records.pop_front();
        write_records(lock, k);
        continue;
      }
      if (claimed && *claimed >= stop) claimed.reset();
      if (!claimed) {
        // Nothing left to hand out ends this worker. Records can only come from a worker that
        // is still appending lines, and that worker takes them itself.
        if (next_photo >= stop) return;
        claimed = next_photo++;
      }
      const long prev = predecessor[*claimed];
      if (prev >= 0 && !done[static_cast<std::size_t>(prev)]) {
        changed.wait(lock);
        continue;
      }
      const std::size_t i = *claimed;
      claimed.reset();
      PhotoOutcome outcome;
      if (std::exception_ptr e =
              unlocked(lock, [&] { outcome = process_photo(targets[i], templates, method); })) {
        fail_at(i, e);
        continue;
      }
      outcomes[i] = std::move(outcome);
      // While another worker appends, it takes this line too when its turn comes.
      if (!appending) append_due_lines(lock);
    }
  };

  // An exception outside the steps above (memory exhausted, say) must not end a thread on its
  // own: it stops the run at the first line not yet written.
  auto guarded_work = [&]() {
    try {
      work();
    } catch (...) {
      const std::lock_guard<std::mutex> lock(mutex);
      fail_at(next_line, std::current_exception());
    }
  };

  const unsigned threads = static_cast<unsigned>(std::min<std::size_t>(workers_, count));
  std::vector<std::thread> pool;
  if (threads > 1) {
    pool.reserve(threads);
    try {
      for (unsigned t = 0; t < threads; ++t) pool.emplace_back(guarded_work);
    } catch (const std::system_error&) {
      // The system gives no more threads: the ones started share the photos.
    }
  }
  if (pool.empty()) {
    guarded_work();
  } else {
    for (std::thread& t : pool) t.join();
  }
  progress.finish();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace cw::locate

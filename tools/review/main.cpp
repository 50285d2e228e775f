// crosswalk_review: serves the report's review page on this machine, with a check view in which
// the inspector records a verdict for each photo to check by eye, saved to
// "../output/report/checks.csv" as soon as it is given; crosswalk_report then uses the checks.
//
// Started in the same working folder as the other programs, after crosswalk_report. Listens on
// 127.0.0.1 only, by default on port 8642, prints the address to open and serves until it is
// stopped. Exit status 2 for a usage error, a workspace without a report or a port in use,
// 3 for an unexpected failure.

#include <httplib.h>
#include <sys/socket.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <exception>
#include <functional>
#include <iostream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>

#include "common/command_line.h"
#include "common/file_writes.h"
#include "common/parallel.h"
#include "tools/review/check_store.h"
#include "tools/review/request_rules.h"
#include "tools/review/review_assets.h"
#include "tools/review/review_site.h"

namespace {

constexpr const char* kProgram = "crosswalk_review";
constexpr const char* kUsage =
    "usage: crosswalk_review [--port N]\n"
    "       crosswalk_review --help | --version\n"
    "  Run in the working folder of a crosswalk run, after crosswalk_report. Serves the review\n"
    "  page of ../output/report/ at http://127.0.0.1:N/ (this machine only) with a check view\n"
    "  for the photos to check by eye; each check is saved to ../output/report/checks.csv at\n"
    "  once, and the next crosswalk_report uses it.\n"
    "  --port N  the port, 1 to 65535, or 0 for any free one (default 8642)\n";

// Connections are served by this many workers beside the thread that accepts them, so that a
// browser's idle connection never holds up the page.
constexpr unsigned kWorkers = 16;

using Json = nlohmann::ordered_json;

// The answer to a body over cw::review::kMaxBodyBytes, however it is found out.
constexpr const char* kTooLarge = "the body is larger than 64 KiB";

[[noreturn]] void usage_error(const std::string& what) {
  std::cerr << kProgram << ": " << what << "\n" << kUsage;
  std::exit(2);
}

int parse_port(int argc, char** argv) {
  int port = cw::review::kDefaultPort;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    cw::answer_help_or_version(a, kProgram, kUsage);
    if (a != "--port") usage_error("unknown argument '" + a + "'");
    if (i + 1 >= argc) usage_error("--port needs a value");
    const std::string v = argv[++i];
    if (v.empty() || v.size() > 5 || v.find_first_not_of("0123456789") != std::string::npos ||
        std::stoi(v) > 65535) {
      usage_error("--port needs a port from 0 to 65535, not '" + v + "'");
    }
    port = std::stoi(v);
  }
  return port;
}

// httplib's queue of accepted connections, worked off by threads that common/parallel starts.
// Until a worker runs (none may be had), a connection is served on the accepting thread.
class WorkerQueue {
 public:
  void enqueue(std::function<void()> fn) {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      if (workers_ > 0 && !stopping_) {
        jobs_.push_back(std::move(fn));
        cond_.notify_one();
        return;
      }
    }
    fn();
  }
  void work() {
    std::unique_lock<std::mutex> lock(mutex_);
    ++workers_;
    for (;;) {
      cond_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
      if (jobs_.empty()) break;
      std::function<void()> fn = std::move(jobs_.front());
      jobs_.pop_front();
      lock.unlock();
      fn();
      lock.lock();
    }
    --workers_;
  }
  void stop() {
    const std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    cond_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable cond_;
  std::deque<std::function<void()>> jobs_;
  int workers_ = 0;
  bool stopping_ = false;
};

// What httplib owns and deletes when it stops listening; the queue itself outlives it.
class QueueHandle : public httplib::TaskQueue {
 public:
  explicit QueueHandle(WorkerQueue& queue) : queue_(queue) {}
  void enqueue(std::function<void()> fn) override { queue_.enqueue(std::move(fn)); }
  void shutdown() override { queue_.stop(); }

 private:
  WorkerQueue& queue_;
};

Json check_json(const cw::tools::Check& c) {
  Json j;
  j["name"] = c.name;
  j["verdict"] = cw::tools::verdict_text(c.verdict);
  j["stripes"] = c.stripes ? Json(*c.stripes) : Json(nullptr);
  j["wear_class"] = c.wear_class ? Json(*c.wear_class) : Json(nullptr);
  j["note"] = c.note;
  j["checked_at"] = c.checked_at;
  return j;
}

std::string dump(const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); }

void refuse(httplib::Response& res, int status, const std::string& why) {
  res.status = status;
  Json j;
  j["error"] = why;
  res.set_content(dump(j) + "\n", "application/json");
}

// The report's page with the check view's style and script, which the page loads from here.
// The page opens on the check view, what the server is started for (at "#check" too; at
// "#report" on the report). The style comes first, with the mark of the open view: while the
// view is open the page under it is not laid out, which for thousands of rows takes longer than
// all the rest.
std::string page_with_check_view(const std::string& page) {
  const std::string head =
      "<link rel=\"stylesheet\" href=\"/review-page/review.css\">\n"
      "<script>if (location.hash === \"#check\" || location.hash === \"\") "
      "document.documentElement.classList.add(\"cv-open\");</script>\n";
  const std::string tail = "<script src=\"/review-page/review.js\"></script>\n";
  std::string out = page;
  const std::size_t body = out.rfind("</body>");
  out.insert(body == std::string::npos ? out.size() : body, tail);
  const std::size_t head_end = out.find("</head>");
  out.insert(head_end == std::string::npos ? 0 : head_end, head);
  return out;
}

class ReviewServer {
 public:
  ReviewServer(cw::review::Folders folders, cw::review::ReviewSettings settings)
      : folders_(std::move(folders)),
        settings_(std::move(settings)),
        store_(folders_.report + cw::tools::kChecksFileName) {}

  int port = 0;

  // Every rule that can refuse a request, in their order; serves what is no save at once.
  httplib::Server::HandlerResponse before_routing(const httplib::Request& req,
                                                  httplib::Response& res) {
    using HR = httplib::Server::HandlerResponse;
    // Nothing is compressed on the loopback: Debian's httplib would compress the page with
    // Brotli's slowest setting, seconds for a survey of 2,000 photos, to save nothing.
    const_cast<httplib::Request&>(req).headers.erase("Accept-Encoding");
    res.set_header("X-Content-Type-Options", "nosniff");
    res.set_header("Cache-Control", "no-cache");
    if (!cw::review::host_is_own(req.get_header_value("Host"), port)) {
      refuse(res, 421, "this server answers only to " + cw::review::own_origin(port));
      return HR::Handled;
    }
    const auto segments = cw::review::path_segments(req.target);
    if (!segments) {
      refuse(res, 404, "not found");
      return HR::Handled;
    }
    if (req.method == "POST") {
      if (*segments != std::vector<std::string>{"api", "checks"}) {
        refuse(res, 404, "not found");
        return HR::Handled;
      }
      const std::optional<std::string> origin =
          req.has_header("Origin") ? std::optional<std::string>(req.get_header_value("Origin"))
                                   : std::nullopt;
      if (!cw::review::origin_may_save(origin, port)) {
        refuse(res, 403, "saving is allowed only from " + cw::review::own_origin(port));
        return HR::Handled;
      }
      if (req.has_header("Content-Length") &&
          (req.get_header_value("Content-Length").size() > 12 ||
           std::stoull("0" + req.get_header_value("Content-Length")) > cw::review::kMaxBodyBytes)) {
        refuse(res, 413, kTooLarge);
        return HR::Handled;
      }
      return HR::Unhandled;  // the body is read, then save() runs
    }
    if (req.method != "GET" && req.method != "HEAD") {
      refuse(res, 405, "only GET, HEAD and POST /api/checks");
      return HR::Handled;
    }
    serve_get(cw::review::resolve_get(*segments, folders_, settings_), res);
    return HR::Handled;
  }

  void save(const httplib::Request& req, httplib::Response& res) {
    // A chunked body has no length to refuse it by before it is read.
    if (req.body.size() > cw::review::kMaxBodyBytes) {
      refuse(res, 413, kTooLarge);
      return;
    }
    std::string problem;
    const cw::review::CheckRequestReading reading =
        cw::review::parse_check_request(req.body, settings_.classes);
    if (!reading.request) {
      refuse(res, 400, reading.problem);
      return;
    }
    const auto photos = cw::review::read_report_photos(folders_, problem);
    if (!photos) {
      refuse(res, 409, problem);
      return;
    }
    bool known = false;
    for (const cw::review::ReportPhoto& p : *photos)
      known = known || p.name == reading.request->name;
    if (!known) {
      refuse(res, 400, "no photo of the report is named \"" + reading.request->name + "\"");
      return;
    }
    const cw::review::CheckStore::Saved saved =
        store_.save(*reading.request, cw::review::utc_now_text());
    if (!saved.ok) {
      refuse(res, 409, saved.problem);
      return;
    }
    Json j;
    if (saved.check) {
      j = check_json(*saved.check);
    } else {
      j["name"] = reading.request->name;
      for (const char* k : {"verdict", "stripes", "wear_class", "note", "checked_at"})
        j[k] = nullptr;
    }
    res.set_content(dump(j) + "\n", "application/json");
  }

 private:
  void serve_get(const cw::review::Target& t, httplib::Response& res) {
    using Kind = cw::review::Target::Kind;
    switch (t.kind) {
      case Kind::kNone:
        refuse(res, 404, "not found");
        return;
      case Kind::kScript:
        res.set_content(cw::review::kReviewScript, "text/javascript; charset=utf-8");
        return;
      case Kind::kStyle:
        res.set_content(cw::review::kReviewStyle, "text/css; charset=utf-8");
        return;
      case Kind::kChecks:
        serve_checks(res);
        return;
      case Kind::kPhotos:
        serve_photos(res);
        return;
      case Kind::kPage:
      case Kind::kFile:
        break;
    }
    const std::string path = t.kind == Kind::kPage ? folders_.report + "index.html" : t.file;
    std::optional<std::string> body;
    try {
      body = cw::read_file(path);
    } catch (const cw::FileError&) {
    }
    if (!body) {
      refuse(res, 404, "not found");
      return;
    }
    if (t.kind == Kind::kPage) {
      res.set_content(page_with_check_view(*body), "text/html; charset=utf-8");
    } else {
      res.set_content(std::move(*body), cw::review::content_type_of(path));
    }
  }

  void serve_checks(httplib::Response& res) const {
    const cw::review::CheckStore::Listing listing = store_.list();
    Json checks = Json::array();
    for (const cw::tools::Check& c : listing.checks) checks.push_back(check_json(c));
    Json j;
    j["checks"] = std::move(checks);
    j["problem"] = listing.problem.empty() ? Json(nullptr) : Json(listing.problem);
    res.set_content(dump(j) + "\n", "application/json");
  }

  void serve_photos(httplib::Response& res) const {
    std::string problem;
    const auto photos = cw::review::read_report_photos(folders_, problem);
    if (!photos) {
      refuse(res, 409, problem);
      return;
    }
    Json list = Json::array();
    for (const cw::review::ReportPhoto& p : *photos) {
      Json j;
      j["name"] = p.name;
      j["line"] = p.line;
      j["status"] = p.status;
      j["check"] = p.check;
      j["photo"] = p.photo_file.empty() ? Json(nullptr) : Json(p.photo_file);
      list.push_back(std::move(j));
    }
    Json j;
    j["photos"] = std::move(list);
    j["classes"] = settings_.classes;
    j["class_ranges"] = settings_.class_ranges;
    res.set_content(dump(j) + "\n", "application/json");
  }

  cw::review::Folders folders_;
  cw::review::ReviewSettings settings_;
  cw::review::CheckStore store_;
};

int serve(int port) {
  const cw::review::Folders folders;
  std::string problem;
  std::optional<cw::review::ReviewSettings> settings;
  std::optional<std::string> page;
  try {
    page = cw::read_file(folders.report + "index.html");
  } catch (const cw::FileError&) {
  }
  if (page) settings = cw::review::read_review_settings(folders, problem);
  if (!page || !settings || !cw::review::read_report_photos(folders, problem)) {
    std::cerr << kProgram << ": no report to review in " << folders.report
              << (problem.empty() ? "" : " (" + problem + ")") << ": run crosswalk_report first\n";
    return 2;
  }

  ReviewServer review(folders, std::move(*settings));
  httplib::Server server;
  // Only SO_REUSEADDR: httplib's default also sets SO_REUSEPORT, with which a second server
  // would share the port instead of being told it is taken.
  server.set_socket_options([](socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  server.set_address_family(AF_INET);
  server.set_payload_max_length(cw::review::kMaxBodyBytes);
  server.set_keep_alive_timeout(2);
  server.set_read_timeout(5);
  WorkerQueue queue;
  server.new_task_queue = [&queue] { return new QueueHandle(queue); };
  server.set_pre_routing_handler([&review](const httplib::Request& req, httplib::Response& res) {
    return review.before_routing(req, res);
  });
  server.Post("/api/checks", [&review](const httplib::Request& req, httplib::Response& res) {
    review.save(req, res);
  });
  server.set_error_handler([](const httplib::Request&, httplib::Response& res) {
    if (res.status == 413) refuse(res, 413, kTooLarge);
  });

  if (port == 0) {
    port = server.bind_to_any_port(cw::review::kLoopbackAddress);
    if (port < 0) {
      std::cerr << kProgram << ": cannot listen on " << cw::review::kLoopbackAddress << "\n";
      return 2;
    }
  } else if (!server.bind_to_port(cw::review::kLoopbackAddress, port)) {
    std::cerr << kProgram << ": cannot listen on " << cw::review::own_origin(port)
              << ": the port is in use (choose another with --port)\n";
    return 2;
  }
  review.port = port;
  std::cout << cw::review::own_origin(port) << "/" << std::endl;

  std::atomic<bool> listened{true};
  cw::parallel_for(kWorkers + 1, kWorkers + 1, [&](std::size_t i) {
    if (i == 0) {
      listened = server.listen_after_bind();
      queue.stop();
    } else {
      queue.work();
    }
  });
  if (!listened) {
    std::cerr << kProgram << ": the server stopped listening\n";
    return 3;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const int port = parse_port(argc, argv);
  try {
    return serve(port);
  } catch (const std::exception& e) {
    std::cerr << kProgram << ": unexpected failure: " << e.what() << "\n";
  }
  return 3;
}

/*
 * Serves the review's web page, its JSON interface and the site's files on the loopback address.
 * httplib calls the handlers on threads of its own, so work on the site's pages is handed to one
 * SiteThread, which also creates and destroys the site data. A request passes Check first, then
 * its route; a save changes the memory through the site data and answers with the page as it then
 * stands. Start must succeed before Wait, which blocks until Stop is called from another thread or
 * listening fails.
 */
#include "host/review/review_server.h"

#include <httplib.h>

#include <condition_variable>
#include <deque>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <thread>

#include "host/review/review_app.h"
#include "html/page_io.h"
#include "outside/engine.h"
#include "platform/ascii.h"

namespace review {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// 1,048,576 bytes; httplib refuses a larger request body.
constexpr size_t kLargestBody = 1 << 20;

// Runs tasks one after another on a thread of its own, the site's.
class SiteThread {
 public:
  // Loop uses the mutex, the condition and the queue at once, so thread_ is declared after them
  // and starts when they exist.
  SiteThread() : thread_([this] { Loop(); }) {}
  ~SiteThread() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Set under the lock, so that Loop cannot miss it between testing its condition and going to
      // sleep.
      done_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }
  SiteThread(const SiteThread&) = delete;
  SiteThread& operator=(const SiteThread&) = delete;

  // Queues the call and blocks until it has run, so `f` may capture the caller's locals by
  // reference. Calling it from a task on this same thread would wait for itself forever.
  template <class F>
  auto Run(F f) -> decltype(f()) {
    // The packaged task carries an exception back to the caller, where get() throws it again; in a
    // handler it becomes the 500 answer.
    std::packaged_task<decltype(f())()> task(std::move(f));
    auto result = task.get_future();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // std::function needs a copyable target and a packaged task can only be moved, so the queue
      // holds a reference to it.
      tasks_.emplace_back([&task] { task(); });
    }
    wake_.notify_all();
    return result.get();
  }

 private:
  void Loop() {
    for (;;) {
      std::function<void()> task;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait(lock, [this] { return done_ || !tasks_.empty(); });
        // Tested after the wait, so tasks still queued when the destructor sets done_ are run
        // before the thread ends.
        if (tasks_.empty()) return;
        task = std::move(tasks_.front());
        tasks_.pop_front();
      }
      // Run without the lock, so other threads can queue work meanwhile.
      task();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;
  bool done_ = false;
  std::thread thread_;
};

std::string RandomToken() {
  std::random_device device;
  std::string token;
  const char kHex[] = "0123456789abcdef";
  // 32 hexadecimal digits of 4 bits each make 128 random bits. The digits also need no escaping in
  // an address or in the route patterns.
  for (int k = 0; k < 32; ++k) token += kHex[device() % 16];
  return token;
}

std::string ContentType(const fs::path& path) {
  static const std::map<std::string, std::string> kTypes = {
      {".html", "text/html; charset=utf-8"},
      {".htm", "text/html; charset=utf-8"},
      {".xhtml", "application/xhtml+xml"},
      {".css", "text/css"},
      {".js", "text/javascript"},
      {".json", "application/json"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},
      {".svg", "image/svg+xml"},
      {".webp", "image/webp"},
      {".ico", "image/x-icon"},
      {".woff", "font/woff"},
      {".woff2", "font/woff2"},
      {".ttf", "font/ttf"},
      {".txt", "text/plain; charset=utf-8"},
  };
  // The extension is lowered, so PHOTO.JPG is served as image/jpeg. An unknown one is sent as
  // plain bytes, and the nosniff header keeps the browser from guessing.
  std::string extension = AsciiLowered(path.extension().string());
  auto found = kTypes.find(extension);
  return found == kTypes.end() ? "application/octet-stream" : found->second;
}

void Refuse(httplib::Response& response, int status, const std::string& message) {
  response.status = status;
  response.set_content(Json{{"error", message}}.dump(), "application/json");
}

// A request's relative path that stays below its folder: no "..", no absolute path, no empty part.
bool IsContainedRelative(const std::string& relative) {
  if (relative.empty() || relative.front() == '/' || relative.find('\0') != std::string::npos) return false;
  // Parts are compared whole, so "a/../b" is refused while "a..b" passes. Links are not seen here;
  // ServeFile resolves them.
  for (const fs::path& part : fs::path(relative)) {
    if (part == ".." || part == ".") return false;
  }
  return true;
}

// Without allow-scripts the site's own scripts do not run, while allow-same-origin leaves the
// document reachable for the review's page. Only pages of this server may frame it.
const char kPageSecurity[] = "sandbox allow-same-origin; frame-ancestors 'self'";

}  // namespace

class ReviewServer::Impl {
 public:
  bool Start(const ReviewOptions& options, int port, std::string& error) {
    // The site data is made on the site thread, because the review engine must be called on one
    // thread.
    bool opened = site_.Run([&] {
      site_data_ = std::make_unique<ReviewSite>();
      return site_data_->Open(options, error);
    });
    if (!opened) return false;
    // The token comes before Routes, which builds it into the paths.
    token_ = RandomToken();
    Routes();
    // bind_to_any_port gives the port or a negative number, bind_to_port only success or failure;
    // both end up as a port, or -1.
    port_ = port == 0 ? server_.bind_to_any_port("127.0.0.1") : (server_.bind_to_port("127.0.0.1", port) ? port : -1);
    if (port_ <= 0) {
      error = port == 0 ? "cannot listen on 127.0.0.1"
                        : "cannot listen on 127.0.0.1:" + std::to_string(port) +
                              " (is the port taken?); leave --port out for a free one";
      return false;
    }
    url_ = "http://127.0.0.1:" + std::to_string(port_) + "/" + token_ + "/";
    return true;
  }
  ~Impl() {
    // The site data is destroyed where it was made. When Start failed early there may be none, and
    // reset does nothing.
    site_.Run([this] {
      site_data_.reset();
      return 0;
    });
  }

  const std::string& Url() const { return url_; }
  // Blocks in the accept loop; false when listening failed.
  bool Wait() { return server_.listen_after_bind(); }
  void Stop() { server_.stop(); }

 private:
  // The checks every request passes before any handler sees it.
  httplib::Server::HandlerResponse Check(const httplib::Request& request, httplib::Response& response) {
    const std::string port = std::to_string(port_);
    const std::string host = request.get_header_value("Host");
    if (host != "127.0.0.1:" + port && host != "localhost:" + port) {
      Refuse(response, 403, "this server answers only for 127.0.0.1:" + port);
      return httplib::Server::HandlerResponse::Handled;
    }
    // Browsers leave Origin out of ordinary navigation, so a request without it goes on to the
    // token check.
    if (request.has_header("Origin")) {
      const std::string origin = request.get_header_value("Origin");
      if (origin != "http://127.0.0.1:" + port && origin != "http://localhost:" + port) {
        Refuse(response, 403, "requests from another site are refused");
        return httplib::Server::HandlerResponse::Handled;
      }
    }
    const std::string prefix = "/" + token_ + "/";
    if (request.path.compare(0, prefix.size(), prefix) != 0) {
      Refuse(response, 403, "the address lacks the review's token: use the address orvhtml review printed");
      return httplib::Server::HandlerResponse::Handled;
    }
    // Nothing is cached, so a page reloaded after a save shows the correction. The referrer is
    // withheld because the address contains the token.
    response.set_header("Cache-Control", "no-store");
    response.set_header("X-Content-Type-Options", "nosniff");
    response.set_header("Referrer-Policy", "no-referrer");
    return httplib::Server::HandlerResponse::Unhandled;
  }

  void Routes() {
    server_.set_payload_max_length(kLargestBody);
    server_.set_pre_routing_handler(
        [this](const httplib::Request& request, httplib::Response& response) { return Check(request, response); });
    server_.set_exception_handler([](const httplib::Request&, httplib::Response& response, const std::exception_ptr&) {
      Refuse(response, 500, "the review failed on this request");
    });
    const std::string t = "/" + token_;
    server_.Get(t + "/", [](const httplib::Request&, httplib::Response& response) {
      // This policy blocks inline script and style, which is why both have routes of their own
      // below.
      response.set_header("Content-Security-Policy",
                          "default-src 'self'; frame-ancestors 'none'; object-src 'none'; base-uri 'none'");
      response.set_header("X-Frame-Options", "DENY");
      response.set_content(kReviewAppHtml, "text/html; charset=utf-8");
    });
    server_.Get(t + "/app.js", [](const httplib::Request&, httplib::Response& response) {
      response.set_content(kReviewAppScript, "text/javascript");
    });
    server_.Get(t + "/app.css", [](const httplib::Request&, httplib::Response& response) {
      response.set_content(kReviewAppStyle, "text/css");
    });
    server_.Get(t + "/api/pages", [this](const httplib::Request&, httplib::Response& response) {
      response.set_content(site_.Run([this] { return PagesJson(); }), "application/json");
    });
    server_.Get(t + "/api/page", [this](const httplib::Request& request, httplib::Response& response) {
      const std::string path = request.get_param_value("path");
      std::string body = site_.Run([&] { return PageJson(path); });
      // An empty body means an unknown path; a page that exists gives at least a JSON object.
      if (body.empty()) return Refuse(response, 404, "no page " + path);
      response.set_content(body, "application/json");
    });
    server_.Post(t + "/api/save",
                 [this](const httplib::Request& request, httplib::Response& response) { Save(request, response); });
    server_.Get(t + "/view/(.*)", [this](const httplib::Request& request, httplib::Response& response) {
      const std::string path = request.matches[1];
      if (!IsContainedRelative(path)) return Refuse(response, 403, "the path leaves the site");
      std::string error;
      std::optional<std::string> served = site_.Run([&]() -> std::optional<std::string> {
        const std::string* document = site_data_->ServedDocument(path, error);
        if (!document) return std::nullopt;
        // Copied on the site thread, since a later task may change the document behind the
        // pointer.
        return *document;
      });
      // Must be tested before `served`: a failed render also leaves that empty, and the file from
      // OUT would be sent in its place.
      if (!error.empty()) return Refuse(response, 500, error);
      if (!served) return ServeFile(site_data_->OutputRoot(), path, response);
      response.set_header("Content-Security-Policy", kPageSecurity);
      response.set_content(*served, "text/html; charset=utf-8");
    });
    server_.Get(t + "/out/(.*)", [this](const httplib::Request& request, httplib::Response& response) {
      ServeFile(site_data_->OutputRoot(), request.matches[1], response);
    });
    server_.Get(t + "/src/(.*)", [this](const httplib::Request& request, httplib::Response& response) {
      ServeFile(site_data_->SourceRoot(), request.matches[1], response);
    });
  }

  // A file below `root` (whose real path is fixed while the server runs), links resolved.
  void ServeFile(const fs::path& root, const std::string& relative, httplib::Response& response) {
    if (!IsContainedRelative(relative)) return Refuse(response, 403, "the path leaves the site");
    std::error_code failed;
    // The weak form accepts a path that does not exist, so a missing file gets 404 below. A link
    // inside the site that points outside it resolves to its target and is refused.
    const fs::path real = fs::weakly_canonical(root / relative, failed);
    if (failed || !html::IsInsideFolder(real, root)) return Refuse(response, 403, "the path leaves the site");
    if (!fs::is_regular_file(real, failed)) return Refuse(response, 404, "no file " + relative);
    std::ifstream in(real, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    // An empty file sets the failure bit on `bytes`, not on `in`, so it is served as an empty
    // answer.
    if (!in) return Refuse(response, 404, "cannot read " + relative);
    response.set_header("Content-Security-Policy", kPageSecurity);
    response.set_content(bytes.str(), ContentType(real).c_str());
  }

  // Reads the site data, so it belongs on the site thread, as do PagesJson and PageJson. `id` is
  // the position in the page's list, which Save expects back.
  Json TextJson(const ReviewText& text, int id) const {
    bool kept = false;
    for (const engines::RunValues& run : text.key.runs) kept = kept || (run.style & kRunStyleKeep) != 0;
    return Json{
        {"id", id},
        {"source", ReviewSite::EditorText(text.key.text, text.key.runs, text.key.formatted)},
        {"translation", ReviewSite::EditorText(text.answer.text, text.answer.runs, text.key.formatted)},
        {"origin", OriginWord(text.origin)},
        {"engine", text.key.engine},
        {"pages", site_data_->PagesUsing(text.key)},
        {"formatted", text.key.formatted},
        {"marks", text.key.formatted ? text.key.runs.size() - 1 : 0},
        {"kept", kept},
        {"unknown",
         text.origin == TextOrigin::Engine ? site_data_->UnknownWords(text.key) : std::vector<std::string>{}},
    };
  }

  std::string PagesJson() const {
    Json pages = Json::array();
    int texts = 0, reviewed = 0;
    for (const ReviewPage& page : site_data_->Pages()) {
      const int count = static_cast<int>(page.texts.size());
      const int done = page.Reviewed();
      // "index" is taken before the push, so the first page gets 0.
      pages.push_back({{"index", pages.size()}, {"path", page.path}, {"texts", count}, {"reviewed", done}});
      texts += count;
      reviewed += done;
    }
    // The replace handler writes U+FFFD for bytes that are not valid UTF-8, where the default
    // would throw and cost the whole answer.
    return Json{{"pages", pages}, {"texts", texts}, {"reviewed", reviewed}}.dump(-1, ' ', false,
                                                                                 Json::error_handler_t::replace);
  }

  std::string PageJson(const std::string& path) const {
    const ReviewPage* page = site_data_->FindPage(path);
    if (!page) return {};
    Json texts = Json::array();
    for (size_t k = 0; k < page->texts.size(); ++k) texts.push_back(TextJson(page->texts[k], static_cast<int>(k)));
    return Json{{"path", page->path}, {"texts", texts}, {"reviewed", page->Reviewed()}}.dump(
        -1, ' ', false, Json::error_handler_t::replace);
  }

  void Save(const httplib::Request& request, httplib::Response& response) {
    // With exceptions off, a body that does not parse gives a discarded value, which the next line
    // tests first.
    Json body = Json::parse(request.body, nullptr, false);
    if (body.is_discarded() || !body.is_object() || !body.contains("path") || !body["path"].is_string() ||
        !body.contains("id") || !body["id"].is_number_integer() || !body.contains("translation") ||
        !body["translation"].is_string()) {
      return Refuse(response, 400,
                    "the body must be a JSON object with \"path\" (text), \"id\" (number) and \"translation\" (text)");
    }
    const std::string path = body["path"];
    const int64_t id = body["id"];
    const std::string translation = body["translation"];
    std::string message;
    SaveResult result = site_.Run([&] {
      // A number outside the int range becomes -1 instead of being cut: 5000000000 would otherwise
      // turn into 705032704, a different text.
      return site_data_->Save(path, id < 0 || id > INT32_MAX ? -1 : static_cast<int>(id), translation, message);
    });
    switch (result) {
      case SaveResult::Saved:
        break;
      case SaveResult::NoSuchText:
        return Refuse(response, 404, message);
      case SaveResult::BadText:
        return Refuse(response, 422, "the correction was not saved: " + message);
      case SaveResult::MemoryFailed:
        return Refuse(response, 500, "the correction was not saved, the memory keeps its entry: " + message);
      // The one refusal after which the correction is kept, so its message must not ask for it to
      // be entered again.
      case SaveResult::RenderFailed:
        return Refuse(response, 500, "the correction was saved, but the page could not be shown again: " + message);
    }
    // A second task, so another request's save may have run in between; the answer shows the page
    // as it is now.
    std::string page = site_.Run([&] { return PageJson(path); });
    Json answer = Json::parse(page, nullptr, false);
    // A message beside a successful save does not undo it and is passed on as a warning.
    if (!message.empty()) answer["warning"] = message;
    response.set_content(answer.dump(-1, ' ', false, Json::error_handler_t::replace), "application/json");
  }

  // Declared first and so destroyed last: the destructor's body still runs a task on it.
  SiteThread site_;
  // Pages and texts are used through site_ only; the handlers read just the two root folders
  // directly.
  std::unique_ptr<ReviewSite> site_data_;
  httplib::Server server_;
  std::string token_;
  int port_ = -1;
  std::string url_;
};

ReviewServer::ReviewServer() : impl_(std::make_unique<Impl>()) {}
// Defined here because Impl is complete only in this file, and unique_ptr needs that to delete it.
ReviewServer::~ReviewServer() = default;
bool ReviewServer::Start(const ReviewOptions& options, int port, std::string& error) {
  return impl_->Start(options, port, error);
}
const std::string& ReviewServer::Url() const { return impl_->Url(); }
bool ReviewServer::Wait() { return impl_->Wait(); }
void ReviewServer::Stop() { impl_->Stop(); }

}  // namespace review

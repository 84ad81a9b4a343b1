// The review's web server: the application (review_app/), the site's pages and files, and the
// interface the application calls, on 127.0.0.1 only, through cpp-httplib.
//
//   ReviewServer server;
//   if (!server.Start(options, 0, error)) fail(error);
//   puts(server.Url().c_str());      // http://127.0.0.1:PORT/TOKEN/
//   server.Wait();                   // until Stop (from another thread)
//
// Every request must name the server's random token as the first part of its path, carry the
// server's own Host and, when it has one, its own Origin: anything else is refused (403) before
// it is looked at, so that no other site and no DNS rebinding reaches the interface. Files are
// served only from below OUT and SRC, by the same containment test as translate's outputs; the
// translated page is served for a sandboxed frame (no script of the page runs). Requests that do
// not read get 400, texts that do not exist 404, corrections that lose a formatting mark 422, a
// memory that cannot be written 500; none of them changes anything.
//
//   GET  /TOKEN/                      the application
//   GET  /TOKEN/api/pages             every page: texts, reviewed; the site's figures
//   GET  /TOKEN/api/page?path=P       the page's texts with their state
//   POST /TOKEN/api/save              {"path": P, "id": N, "translation": T}: stored as reviewed
//   GET  /TOKEN/view/PATH             the page rendered from the memory, its texts marked; other files from OUT
//   GET  /TOKEN/out/PATH, /src/PATH   the files of OUT and SRC as they are
//
// Ownership: the site lives on a thread of the server's own, where every request's work is done
// one after another (the component object is used on one thread).
#pragma once

#include <memory>
#include <string>

#include "host/review/review_site.h"

namespace review {

class ReviewServer {
 public:
  ReviewServer();
  ~ReviewServer();
  ReviewServer(const ReviewServer&) = delete;
  ReviewServer& operator=(const ReviewServer&) = delete;

  // Opens the site and listens on 127.0.0.1:port (0: a free port). False with a message.
  bool Start(const ReviewOptions& options, int port, std::string& error);
  const std::string& Url() const;
  // Serves until Stop; false when serving failed.
  bool Wait();
  // May be called from any thread.
  void Stop();

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace review

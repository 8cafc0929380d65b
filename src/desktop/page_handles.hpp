#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace velquor::desktop {

// Which page made a resource: the label of the window showing it. A window
// shows one page at a time; when that page goes (another document, a
// reload, a crash) everything it made is released.
using PageId = std::string;

// A resource handle as pages see it: a positive integer, never reused while
// the shell runs, unique across every kind of resource, so a stale handle
// finds nothing and a handle never names another page's resource by
// accident.
using Handle = std::int64_t;

// Hands out handles and keeps the record of which page owns what, so that
// one operation closes any kind of handle and a page that goes releases
// everything it made.
//
// Threads: main thread; `release` runs on the thread that closes the
// handle or reports the page gone, never inside issue() or retire().
class HandleIssuer {
 public:
  virtual ~HandleIssuer() = default;
  // A new handle of `page` for a resource of `kind` ("image", "menu", ...);
  // `release` undoes it when the page closes the handle or goes.
  virtual Handle issue(const PageId& page, std::string_view kind, std::function<void()> release) = 0;
  // The resource went by the page's own operation (a tray icon removed):
  // the handle is forgotten, and `release` runs (finding nothing left).
  virtual void retire(const PageId& page, Handle handle) = 0;
};

// Counts handles and remembers nothing: for stores used on their own.
class HandleCounter final : public HandleIssuer {
 public:
  Handle issue(const PageId&, std::string_view, std::function<void()>) override { return ++last_; }
  void retire(const PageId&, Handle) override {}

 private:
  Handle last_ = 0;
};

}  // namespace velquor::desktop

#pragma once

#include <chrono>
#include <expected>
#include <string>
#include <string_view>

namespace velquor::base {
struct Config;
}

namespace velquor::pages {

// A page served on the local origin.
struct LocalPage {
  std::string_view path;       // the table key: "/index.html", "/blank.html", "/unreachable.html"
  std::string_view mime_type;  // "text/html"
  std::string_view body;       // the page's bytes, UTF-8 with CRLF line ends
};

// The built-in pages (index, blank, and the page shown when a window's site
// cannot be reached), stored in the program as they are and copied once
// when the application context is built, with the site's addresses filled
// in from the configuration.
//
// Threads: read-only after build(); serve() may run on any thread.
class LocalPages {
 public:
  static LocalPages build(const base::Config& config);

  // Answers a local request path (without query or fragment):
  // "/blank.html" gives the blank page, "/unreachable.html" the unreachable
  // page; "/index.html", "/" and every other path give the index page, so no
  // local request fails.
  LocalPage serve(std::string_view path) const;

 private:
  std::string index_;
  std::string blank_;
  std::string unreachable_;
};

// What the unreachable page shows: the address that failed, the reason code
// (windows::reason_code), the HTTP status of a server error (0 for none) and
// the wait before the next attempt.
struct Unreachable {
  std::string_view address;
  std::string_view reason;
  int status = 0;
  std::chrono::seconds retry_in{0};
};

// The local address of the unreachable page for one failure, e.g.
// "velquor-app://localhost/unreachable.html?reason=dns&retry=4&url=https%3A%2F%2F...".
// Every value is percent-encoded but for the unreserved characters, so an
// address can neither end the query value nor add a parameter; the page
// shows the values as text only.
std::string unreachable_page_address(std::string_view local_origin, const Unreachable& failure);

}  // namespace velquor::pages

#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace velquor::app {
struct Config;
}

namespace velquor::pages {

// A page served on the local origin.
struct LocalPage {
  std::string_view path;       // the table key, "/index.html" or "/blank.html"
  std::string_view mime_type;  // "text/html"
  std::string_view body;       // the page's bytes, UTF-8 with CRLF line ends
};

// The two built-in pages, stored Brotli-compressed in the program and
// unpacked once when the application context is built, with the site's
// addresses filled in from the configuration.
//
// Threads: read-only after build(); serve() may run on any thread.
class LocalPages {
 public:
  // Fails when a stored page does not decompress (a broken build).
  static std::expected<LocalPages, std::string> build(const app::Config& config);

  // Answers a local request path (without query or fragment):
  // "/blank.html" gives the blank page; "/index.html", "/" and every other
  // path give the index page, so no local request fails.
  LocalPage serve(std::string_view path) const;

 private:
  std::string index_;
  std::string blank_;
};

// Brotli-decompresses a stored page; nullopt on corrupt data.
std::expected<std::string, std::string> decompress(std::string_view compressed);

}  // namespace velquor::pages

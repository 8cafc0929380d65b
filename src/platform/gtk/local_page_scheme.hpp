#pragma once

#include <webkit2/webkit2.h>

#include <string>

#include "pages/local_pages.hpp"

namespace velquor::platform::gtk {

// Serves the shell's built-in pages on the local origin, a custom URI scheme
// of the shared web context. Every path answers with a page (the index page
// for paths that name none), as an HTML document without a content security
// policy.
//
// Threads: main thread. The pages must outlive the web context, which keeps
// a pointer to this object.
class LocalPageScheme {
 public:
  LocalPageScheme(std::string scheme, const pages::LocalPages& pages);
  LocalPageScheme(const LocalPageScheme&) = delete;
  LocalPageScheme& operator=(const LocalPageScheme&) = delete;

  void register_on(WebKitWebContext* context);

 private:
  static void on_request(WebKitURISchemeRequest* request, gpointer self);
  void serve(WebKitURISchemeRequest* request) const;

  std::string scheme_;
  const pages::LocalPages& pages_;
};

}  // namespace velquor::platform::gtk

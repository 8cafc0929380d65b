#include "platform/gtk/local_page_scheme.hpp"

#include "base/exception_barrier.hpp"
#include "platform/gtk/scheme_reply.hpp"

namespace velquor::platform::gtk {

LocalPageScheme::LocalPageScheme(std::string scheme, const pages::LocalPages& pages)
    : scheme_(std::move(scheme)), pages_(pages) {}

void LocalPageScheme::register_on(WebKitWebContext* context) {
  webkit_web_context_register_uri_scheme(context, scheme_.c_str(), &LocalPageScheme::on_request,
                                         this, nullptr);
}

void LocalPageScheme::on_request(WebKitURISchemeRequest* request, gpointer self) {
  const bool served = base::guarded("local page", false, [&] {
    static_cast<const LocalPageScheme*>(self)->serve(request);
    return true;
  });
  if (!served) finish_request(request, 500, "text/plain", nullptr);
}

void LocalPageScheme::serve(WebKitURISchemeRequest* request) const {
  // WebKit gives the path without query or fragment; it is empty for an
  // address such as "scheme://localhost".
  const char* path = webkit_uri_scheme_request_get_path(request);
  const pages::LocalPage page = pages_.serve(path != nullptr && *path != '\0' ? path : "/");
  // The page bytes live in the pages table for the whole run, so WebKit may
  // read them in place.
  GBytesPtr body(g_bytes_new_static(page.body.data(), page.body.size()));
  finish_request(request, 200, "text/html; charset=utf-8", std::move(body));
}

}  // namespace velquor::platform::gtk

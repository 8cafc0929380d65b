#pragma once

#include <webkit2/webkit2.h>

#include <span>
#include <string>

#include "platform/glib/glib_handles.hpp"

namespace velquor::platform::gtk {

struct ReplyHeader {
  const char* name;
  std::string value;
};

// Completes a custom-scheme request with a status, a content type (with its
// charset parameter, if any, e.g. "text/html; charset=utf-8"), a body handed
// to WebKit without copying (null for an empty body) and extra headers.
//
// Threads: main thread (WebKit runs custom-scheme handlers there).
void finish_request(WebKitURISchemeRequest* request, int status, const char* content_type,
                    GBytesPtr body, std::span<const ReplyHeader> headers = {});

}  // namespace velquor::platform::gtk

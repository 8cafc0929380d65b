/*
 * Wraps the body in a memory stream, sets status, content type and any extra headers on a
 * response, and finishes the request with it.
 */
#include "platform/gtk/scheme_reply.hpp"

namespace velquor::platform::gtk {

void finish_request(WebKitURISchemeRequest* request, int status, const char* content_type,
                    GBytesPtr body, std::span<const ReplyHeader> headers) {
  // The size and stream calls below need real bytes, so a null body becomes an empty one of length
  // 0.
  if (!body) body = GBytesPtr(g_bytes_new_static("", 0));
  const gsize length = g_bytes_get_size(body.get());
  auto stream = GObjectPtr<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(body.get()));
  auto response =
      GObjectPtr<WebKitURISchemeResponse>::adopt(webkit_uri_scheme_response_new(stream.get(), length));
  webkit_uri_scheme_response_set_status(response.get(), status, nullptr);
  webkit_uri_scheme_response_set_content_type(response.get(), content_type);
  if (!headers.empty()) {
    // The response takes ownership of the header set.
    SoupMessageHeaders* extra = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    // Appending keeps repeated names: two entries with the same name both stay in the set.
    for (const ReplyHeader& header : headers)
      soup_message_headers_append(extra, header.name, header.value.c_str());
    webkit_uri_scheme_response_set_http_headers(response.get(), extra);
  }
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

}  // namespace velquor::platform::gtk

#include "platform/gtk/bridge_scheme.hpp"

#include <array>
#include <expected>

#include <nlohmann/json.hpp>

#include "platform/gtk/callback_guard.hpp"
#include "platform/glib/glib_handles.hpp"
#include "platform/gtk/scheme_reply.hpp"

namespace velquor::platform::gtk {
namespace {

using nlohmann::json;

// A bridge call is a few hundred bytes; the cap only stops a page from
// making the main thread buffer something absurd.
constexpr gsize kMaxBodyBytes = 8 * 1024 * 1024;

std::expected<std::string, std::string> read_body(WebKitURISchemeRequest* request) {
  auto stream = GObjectPtr<GInputStream>::adopt(webkit_uri_scheme_request_get_http_body(request));
  std::string body;
  if (!stream) return body;
  // WebKit hands the body over as an in-memory stream, so these reads do not
  // block the main thread.
  std::array<char, 16 * 1024> chunk;
  for (;;) {
    ErrorSlot error;
    const gssize got = g_input_stream_read(stream.get(), chunk.data(), chunk.size(), nullptr, error.out());
    if (got < 0) return std::unexpected("unreadable request body: " + error.message());
    if (got == 0) return body;
    if (body.size() + static_cast<gsize>(got) > kMaxBodyBytes)
      return std::unexpected(std::string("request body too large"));
    body.append(chunk.data(), static_cast<std::size_t>(got));
  }
}

// True when the address belongs to the origin: the origin is a prefix and
// is followed by the path, query or fragment, or nothing.
bool address_is_on_origin(std::string_view address, std::string_view origin) {
  if (!address.starts_with(origin)) return false;
  if (address.size() == origin.size()) return true;
  const char next = address[origin.size()];
  return next == '/' || next == '?' || next == '#';
}

// The calling document's address for the access check. The engine-set
// origin decides; the view's own address is used when it is on that origin
// (it then names the very document that asked, or a same-origin page that
// has the same rights), else the origin's root stands in for it. An opaque
// origin ("null") is passed on as is: it is no address, and the access
// check refuses what does not parse.
std::string page_address(std::string_view origin, WebKitWebView* view) {
  if (origin == "null") return std::string(origin);
  const char* view_uri = webkit_web_view_get_uri(view);
  if (view_uri != nullptr && address_is_on_origin(view_uri, origin)) return view_uri;
  std::string root(origin);
  root += '/';
  return root;
}

const std::string* string_member(const json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return nullptr;
  return it->get_ptr<const std::string*>();
}

std::string ok_reply(json value) {
  json reply = json::object();
  reply["ok"] = std::move(value);
  return reply.dump();
}

std::string error_reply(std::string_view message) {
  json reply = json::object();
  reply["err"] = message;
  return reply.dump();
}

}  // namespace

BridgeScheme::BridgeScheme(app::Shell& shell, WindowLabelOf label_of)
    : shell_(shell), label_of_(std::move(label_of)) {}

void BridgeScheme::register_on(WebKitWebContext* context) {
  const std::string scheme(kBridgeScheme);
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), &BridgeScheme::on_request, this,
                                         nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

void BridgeScheme::on_request(WebKitURISchemeRequest* request, gpointer self) {
  const bool answered = guarded("page bridge", false, [&] {
    static_cast<BridgeScheme*>(self)->answer(request);
    return true;
  });
  if (!answered) finish_request(request, 500, "application/json", bytes_from_string(error_reply("internal error")));
}

void BridgeScheme::answer(WebKitURISchemeRequest* request) {
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  const char* origin = headers != nullptr ? soup_message_headers_get_one(headers, "Origin") : nullptr;
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  std::string window_label;
  if (view != nullptr) {
    if (auto label = label_of_(view)) window_label = *label;
  }

  // Only a fetch made by a document of one of the shell's windows is a
  // bridge call; a navigation to the scheme carries no Origin and is turned
  // away without reaching the shell.
  if (origin == nullptr || method == nullptr || std::string_view(method) != "POST" || window_label.empty()) {
    finish_request(request, 403, "text/plain", nullptr);
    return;
  }

  const std::array<ReplyHeader, 2> reply_headers{{
      {"Access-Control-Allow-Origin", origin},
      {"Cache-Control", "no-store"},
  }};
  auto reply = [&](int status, std::string text) {
    finish_request(request, status, "application/json", bytes_from_string(std::move(text)),
                   reply_headers);
  };

  auto body = read_body(request);
  if (!body) {
    reply(400, error_reply(body.error()));
    return;
  }
  const char* path = webkit_uri_scheme_request_get_path(request);
  const std::string_view operation = path != nullptr ? std::string_view(path) : std::string_view();
  BridgeReply answer = answer_bridge_call(shell_, window_label, view, origin, operation, *body);
  reply(answer.status, std::move(answer.json));
}

BridgeReply answer_bridge_call(app::Shell& shell, std::string_view window_label, WebKitWebView* view,
                               std::string_view origin, std::string_view operation,
                               std::string_view body) {
  const json message = json::parse(body, nullptr, /*allow_exceptions=*/false);
  if (message.is_discarded() || !message.is_object()) return {400, error_reply("malformed bridge call")};

  const bridge::Caller caller{
      // Each window holds exactly one web view, labelled like its window.
      .window_label = std::string(window_label),
      .webview_label = std::string(window_label),
      .page_url = page_address(origin, view),
  };

  std::optional<bridge::Answer> answer;
  if (operation == "/invoke") {
    if (const std::string* command = string_member(message, "cmd")) {
      const json no_args = json::object();
      const auto args = message.find("args");
      answer = shell.invoke(caller, *command, args != message.end() ? *args : no_args);
    }
  } else if (operation == "/emit") {
    const std::string* event = string_member(message, "event");
    const std::string* payload = string_member(message, "payload");
    if (event != nullptr && payload != nullptr) answer = shell.emit(caller, *event, *payload);
  } else if (operation == "/current-link") {
    answer = shell.current_link(caller);
  } else if (operation == "/open") {
    if (const std::string* address = string_member(message, "url"))
      answer = shell.open_external(caller, *address);
  }

  if (!answer) return {400, error_reply("malformed bridge call")};
  if (*answer) return {200, ok_reply(std::move(**answer))};
  return {200, error_reply(answer->error().message)};
}

}  // namespace velquor::platform::gtk

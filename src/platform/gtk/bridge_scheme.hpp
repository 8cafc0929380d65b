#pragma once

// The page bridge's transport: how a call of window.velquorDesktop reaches
// the shell and how its answer gets back.
//
// Design. Each call travels as a POST fetch from the page to a custom scheme
// of our own, "velquor-ipc://bridge/<operation>", with a JSON body. The
// engine, not the page, sets the request's Origin header: a script cannot
// forge it, a frame of another origin sends its own, and a sandboxed or
// otherwise opaque document sends "null". The calling window is the web view
// WebKit attaches to the request. The answer is the fetch's response, so it
// reaches only the document that asked, even if the view has since moved on.
//
// Why not WebKit's script-message handlers: a script message does not say
// which frame sent it, and window.webkit.messageHandlers is reachable from
// every frame, so the only address available there (the view's top-level
// URI) is not proof of who called. An isolated script world would hide the
// handler from page scripts but ties the API to the top frame only by where
// the user script is injected, and still gives no origin. The fetch design
// gets the caller from the engine's own record and needs nothing else.
//
// For this to work the scheme is registered as secure (an https page may
// call it without a mixed-content block) and CORS-enabled (cross-origin
// fetches to it are allowed), and each answer carries
// Access-Control-Allow-Origin for the calling origin. The page API sends its
// body as text/plain and no custom header, so no preflight is needed.

#include <webkit2/webkit2.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/shell.hpp"

namespace velquor::platform::gtk {

inline constexpr std::string_view kBridgeScheme = "velquor-ipc";
// The address prefix the page API posts to; the operation name follows.
inline constexpr std::string_view kBridgeEndpoint = "velquor-ipc://bridge/";

// Answers the page API's calls by handing them to the shell, which checks
// access and does the work synchronously.
//
// Threads: main thread (WebKit runs custom-scheme handlers there). The shell
// must outlive the web context, which keeps a pointer to this object.
// The reply to one bridge call: an HTTP-like status (400 for a malformed
// call, else 200) and the JSON text the page API reads, {"ok": value} or
// {"err": message}.
struct BridgeReply {
  int status;
  std::string json;
};

// Decodes one call and hands it to the shell. `origin` must come from the
// engine (never from the page); `operation` is "/invoke", "/emit",
// "/current-link" or "/open"; `body` the call's JSON text. Shared by every
// transport, so that each applies the same rules.
BridgeReply answer_bridge_call(app::Shell& shell, std::string_view window_label, WebKitWebView* view,
                               std::string_view origin, std::string_view operation,
                               std::string_view body);

class BridgeScheme {
 public:
  // Names the window that shows a web view, or nullopt for a view that is
  // none of the shell's.
  using WindowLabelOf = std::function<std::optional<std::string_view>(WebKitWebView*)>;

  BridgeScheme(app::Shell& shell, WindowLabelOf label_of);
  BridgeScheme(const BridgeScheme&) = delete;
  BridgeScheme& operator=(const BridgeScheme&) = delete;

  void register_on(WebKitWebContext* context);

 private:
  static void on_request(WebKitURISchemeRequest* request, gpointer self);
  void answer(WebKitURISchemeRequest* request);

  app::Shell& shell_;
  WindowLabelOf label_of_;
};

}  // namespace velquor::platform::gtk

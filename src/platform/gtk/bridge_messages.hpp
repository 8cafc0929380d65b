#pragma once

// An alternative transport for the page bridge, built only with the CMake
// option VELQUOR_BRIDGE_MESSAGES (off by default); the default transport is
// the bridge scheme (bridge_scheme.hpp).
//
// Why: a fetch to a custom scheme costs about a millisecond per call, most
// of it in the engine's loading machinery. A script message with a reply
// stays in the engine's message channel between the web and UI processes.
//
// How the caller stays unforgeable. The page API (main world) posts each
// call, numbered, to its own window. A listener in an isolated script world,
// injected into the top frame only and unreachable for page scripts, accepts
// only trusted message events (isTrusted: dispatched by the engine, not by
// dispatchEvent) whose source is that very window, and forwards the
// engine-set event.origin with the call to a script-message handler
// registered only in that world. The answer goes back as an event on that
// window, so only that document sees it; a page can forge answers only to
// its own calls. Script messages do not name their view, so every view gets
// a content manager of its own; the manager names the view, and the view the
// window. Frames below the top have no API.
//
// Threads: main thread.

#include <webkit2/webkit2.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "app/shell.hpp"

namespace velquor::platform::gtk {

inline constexpr const char* kBridgeWorld = "velquor-bridge";
inline constexpr const char* kBridgeHandler = "velquorBridge";

class BridgeMessages {
 public:
  using WindowLabelOf = std::function<std::optional<std::string_view>(WebKitWebView*)>;

  BridgeMessages(app::Shell& shell, WindowLabelOf label_of);
  ~BridgeMessages();
  BridgeMessages(const BridgeMessages&) = delete;
  BridgeMessages& operator=(const BridgeMessages&) = delete;

  // Adds the isolated-world listener and the handler to a view's own
  // content manager (the page API script is added by the profile).
  void attach(WebKitUserContentManager* content);
  // Records which view a content manager belongs to, once the view exists.
  void bind(WebKitUserContentManager* content, WebKitWebView* view);

 private:
  static gboolean on_message(WebKitUserContentManager* content, JSCValue* value,
                             WebKitScriptMessageReply* reply, gpointer self);
  std::string answer(WebKitUserContentManager* content, JSCValue* value);

  app::Shell& shell_;
  WindowLabelOf label_of_;
  std::map<WebKitUserContentManager*, WebKitWebView*> views_;
  std::map<WebKitUserContentManager*, gulong> handlers_;
};

}  // namespace velquor::platform::gtk

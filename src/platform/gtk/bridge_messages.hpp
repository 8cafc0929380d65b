#pragma once

// The page bridge's transport: how a call of window.velquorDesktop reaches
// the shell and how its answer gets back.
//
// The page API (page_api_script.hpp, in the page's own script world)
// dispatches each call, numbered, as a "velquor-bridge-call" event on its own
// window. A listener of ours in an isolated script world of the top frame,
// out of reach of page scripts, takes it up synchronously and forwards it,
// with the document's origin as that world reads it, to a script-message
// handler that exists only in that world. The answer goes back as a
// "velquor-bridge-reply" event on that window.
//
// What makes the caller unforgeable:
// - Only scripts that can reach the top window can dispatch an event on it:
//   the top document's own scripts and frames of its origin, which have its
//   rights anyway. A frame of another origin cannot (the engine throws), and
//   frames below the top have no API and no listener.
// - The origin comes from the isolated world's view of the document, which no
//   page script can alter; the shell pairs it with the view's top-level
//   address and the window (bridge/wire.hpp).
// - Script messages do not name their view, so every view has a content
//   manager of its own; the manager names the view, and the view the window.
// - A gesture is a real click or key press the engine delivered to the top
//   document (isTrusted) in the last few seconds, taken up by one call.
// There is no endpoint a form, a navigation or a fetch could reach.
//
// Threads: main thread only.

#include <webkit2/webkit2.h>

#include <functional>
#include <string>
#include <vector>

#include "bridge/page_calls.hpp"
#include "platform/glib/glib_handles.hpp"

namespace velquor::platform::gtk {

inline constexpr const char* kBridgeWorld = "velquor-bridge";
inline constexpr const char* kBridgeHandler = "velquorBridge";

// The listener's script, run at document start in the top frame's
// kBridgeWorld; it posts to kBridgeHandler.
std::string bridge_listener_script();

class BridgeMessages {
 public:
  // Where a content manager's calls come from: its view and that view's
  // window label, or a null view when it belongs to none of the live windows.
  struct Origin {
    WebKitWebView* view;
    std::string_view label;
  };
  using ViewOf = std::function<Origin(WebKitUserContentManager*)>;

  BridgeMessages(bridge::PageCalls& calls, ViewOf view_of);
  BridgeMessages(const BridgeMessages&) = delete;
  BridgeMessages& operator=(const BridgeMessages&) = delete;

  // Adds the isolated-world listener and the handler to a view's own content
  // manager. The manager is kept alive until this object goes, so the signal
  // connection is always released on a live object.
  void attach(WebKitUserContentManager* content);
  // Lets go of a content manager whose view is going; no further call of it
  // is answered.
  void detach(WebKitUserContentManager* content);

 private:
  struct Attached {
    GObjectPtr<WebKitUserContentManager> content;
    SignalConnection message;  // declared after the manager: released first
  };

  static gboolean on_message(WebKitUserContentManager* content, JSCValue* value,
                             WebKitScriptMessageReply* reply, gpointer self);
  std::string answer(WebKitUserContentManager* content, JSCValue* value);

  bridge::PageCalls& calls_;
  ViewOf view_of_;
  std::vector<Attached> attached_;
};

}  // namespace velquor::platform::gtk

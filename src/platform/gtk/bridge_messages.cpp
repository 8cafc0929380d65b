#include "platform/gtk/bridge_messages.hpp"

#include "platform/gtk/bridge_scheme.hpp"
#include "platform/gtk/callback_guard.hpp"
#include "platform/glib/glib_handles.hpp"

namespace velquor::platform::gtk {
namespace {

// Runs in the isolated world of the top frame only. Only an engine-made
// message event from this very window is a call; event.origin is the
// calling document's origin as the engine recorded it.
constexpr const char* kListener = R"JS((() => {
  'use strict';
  const handler = window.webkit.messageHandlers.velquorBridge;
  const answer = (id, text) =>
    window.dispatchEvent(new CustomEvent('velquor-bridge-reply', { detail: id + ':' + text }));
  window.addEventListener('message', (event) => {
    if (!event.isTrusted || event.source !== window) return;
    const data = event.data;
    if (data === null || typeof data !== 'object' || typeof data.velquorBridge !== 'string') return;
    const id = Number(data.id);
    handler
      .postMessage({ origin: String(event.origin), op: String(data.velquorBridge), body: String(data.body) })
      .then((reply) => answer(id, String(reply)), () => answer(id, '{"err":"internal error"}'));
  });
})();
)JS";

std::string string_property(JSCValue* object, const char* name) {
  GObjectPtr<JSCValue> member = GObjectPtr<JSCValue>::adopt(jsc_value_object_get_property(object, name));
  if (!member || !jsc_value_is_string(member.get())) return {};
  char* text = jsc_value_to_string(member.get());
  std::string out = text != nullptr ? text : "";
  g_free(text);
  return out;
}

}  // namespace

BridgeMessages::BridgeMessages(app::Shell& shell, WindowLabelOf label_of)
    : shell_(shell), label_of_(std::move(label_of)) {}

BridgeMessages::~BridgeMessages() {
  for (auto& [content, id] : handlers_) g_signal_handler_disconnect(content, id);
}

void BridgeMessages::attach(WebKitUserContentManager* content) {
  WebKitUserScript* script = webkit_user_script_new_for_world(
      kListener, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
      kBridgeWorld, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, kBridgeHandler,
                                                                         kBridgeWorld);
  const std::string signal = std::string("script-message-with-reply-received::") + kBridgeHandler;
  handlers_[content] =
      g_signal_connect(content, signal.c_str(), G_CALLBACK(&BridgeMessages::on_message), this);
}

void BridgeMessages::bind(WebKitUserContentManager* content, WebKitWebView* view) { views_[content] = view; }

gboolean BridgeMessages::on_message(WebKitUserContentManager* content, JSCValue* value,
                                    WebKitScriptMessageReply* reply, gpointer self) {
  const std::string text = guarded("page bridge", std::string(R"({"err":"internal error"})"), [&] {
    return static_cast<BridgeMessages*>(self)->answer(content, value);
  });
  GObjectPtr<JSCValue> answer =
      GObjectPtr<JSCValue>::adopt(jsc_value_new_string(jsc_value_get_context(value), text.c_str()));
  webkit_script_message_reply_return_value(reply, answer.get());
  return TRUE;
}

std::string BridgeMessages::answer(WebKitUserContentManager* content, JSCValue* value) {
  auto view = views_.find(content);
  std::optional<std::string_view> label;
  if (view != views_.end()) label = label_of_(view->second);
  if (!label || !jsc_value_is_object(value)) return R"({"err":"malformed bridge call"})";
  const std::string origin = string_property(value, "origin");
  const std::string operation = "/" + string_property(value, "op");
  const std::string body = string_property(value, "body");
  if (origin.empty()) return R"({"err":"malformed bridge call"})";
  return answer_bridge_call(shell_, *label, view->second, origin, operation, body).json;
}

}  // namespace velquor::platform::gtk

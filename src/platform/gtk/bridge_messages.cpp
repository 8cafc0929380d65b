#include "platform/gtk/bridge_messages.hpp"

#include <string>
#include <vector>

#include "bridge/wire.hpp"
#include "base/exception_barrier.hpp"
#include "platform/gtk/webkit_handles.hpp"

namespace velquor::platform::gtk {
namespace {

// Runs in the isolated world of the top frame only, before any page script.
// Its listeners are registered first, in the capture phase on the window, so
// no page listener runs before them. Only primitives are taken from a call:
// its detail is a copy made for this world, with no getters or prototypes of
// the page's.
constexpr const char* kListener = R"JS((() => {
  'use strict';
  const handler = window.webkit.messageHandlers.velquorBridge;
  const send = (message) => handler.postMessage(message);
  const dispatch = window.dispatchEvent.bind(window);
  const Reply = CustomEvent;
  const now = () => performance.now();
  const maxBody = @MAX_BODY@;
  const gestureMs = 5000;
  let activatedAt = -Infinity;
  const activate = (event) => {
    if (event.isTrusted) activatedAt = now();
  };
  for (const type of ['mousedown', 'mouseup', 'pointerup', 'click', 'keydown', 'touchend'])
    window.addEventListener(type, activate, true);
  const answer = (id, text) => dispatch(new Reply('velquor-bridge-reply', { detail: id + ':' + text }));
  window.addEventListener('velquor-bridge-call', (event) => {
    const call = event.detail;
    if (call === null || typeof call !== 'object') return;
    const id = call.id;
    if (typeof id !== 'number') return;
    const op = call.op, name = call.name, body = call.body;
    if (typeof op !== 'string' || typeof name !== 'string' || typeof body !== 'string') {
      answer(id, '{"err":"malformed bridge call"}');
      return;
    }
    let gesture = false;
    if (op === 'open' && now() - activatedAt < gestureMs) {
      gesture = true;
      activatedAt = -Infinity;
    }
    const oversized = body.length > maxBody;
    send({ origin: String(self.origin), op, name: name.length > maxBody ? '' : name,
           body: oversized ? '' : body, oversized, gesture })
      .then((reply) => answer(id, String(reply)), () => answer(id, '{"err":"internal error"}'));
  }, true);
})();
)JS";

std::string listener_script() {
  std::string script(kListener);
  const std::string_view mark = "@MAX_BODY@";
  script.replace(script.find(mark), mark.size(), std::to_string(bridge::kMaxBodyBytes));
  return script;
}

// The whole text, NUL characters included: a name like "open_chart\0x" must
// reach the access check as it is, not cut short to a name it may call.
std::string string_property(JSCValue* object, const char* name) {
  auto member = GObjectPtr<JSCValue>::adopt(jsc_value_object_get_property(object, name));
  if (!member || !jsc_value_is_string(member.get())) return {};
  GBytesPtr bytes(jsc_value_to_string_as_bytes(member.get()));
  if (!bytes) return {};
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes.get(), &size));
  return data != nullptr ? std::string(data, size) : std::string();
}

bool bool_property(JSCValue* object, const char* name) {
  auto member = GObjectPtr<JSCValue>::adopt(jsc_value_object_get_property(object, name));
  return member && jsc_value_is_boolean(member.get()) && jsc_value_to_boolean(member.get());
}

}  // namespace

BridgeMessages::BridgeMessages(bridge::PageCalls& calls, ViewOf view_of)
    : calls_(calls), view_of_(std::move(view_of)) {}

void BridgeMessages::attach(WebKitUserContentManager* content) {
  static const std::string listener = listener_script();
  UserScriptPtr script(webkit_user_script_new_for_world(
      listener.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
      kBridgeWorld, nullptr, nullptr));
  webkit_user_content_manager_add_script(content, script.get());
  webkit_user_content_manager_register_script_message_handler_with_reply(content, kBridgeHandler,
                                                                         kBridgeWorld);
  const std::string signal = std::string("script-message-with-reply-received::") + kBridgeHandler;
  Attached& entry = attached_.emplace_back();
  entry.content = GObjectPtr<WebKitUserContentManager>::retain(content);
  entry.message = SignalConnection(content, signal.c_str(), G_CALLBACK(&BridgeMessages::on_message), this);
}

void BridgeMessages::detach(WebKitUserContentManager* content) {
  for (auto entry = attached_.begin(); entry != attached_.end(); ++entry) {
    if (entry->content.get() != content) continue;
    // Disconnected while the manager is surely alive; moving the later
    // entries up then touches no connection of this one.
    entry->message.disconnect();
    attached_.erase(entry);
    return;
  }
}

gboolean BridgeMessages::on_message(WebKitUserContentManager* content, JSCValue* value,
                                    WebKitScriptMessageReply* reply, gpointer self) {
  const std::string text = base::guarded("page bridge", std::string(R"({"err":"internal error"})"), [&] {
    return static_cast<BridgeMessages*>(self)->answer(content, value);
  });
  auto answer = GObjectPtr<JSCValue>::adopt(jsc_value_new_string(jsc_value_get_context(value), text.c_str()));
  webkit_script_message_reply_return_value(reply, answer.get());
  return TRUE;
}

std::string BridgeMessages::answer(WebKitUserContentManager* content, JSCValue* value) {
  const Origin from = view_of_(content);
  if (from.view == nullptr || !jsc_value_is_object(value)) return R"({"err":"malformed bridge call"})";
  const std::string origin = string_property(value, "origin");
  const std::string operation = string_property(value, "op");
  const std::string name = string_property(value, "name");
  // The URI is null before content has begun loading.
  const char* top = webkit_web_view_get_uri(from.view);
  const bridge::EngineFacts facts{origin, from.label, top != nullptr ? top : ""};
  const bridge::WireCall call{
      .operation = operation,
      .name = name,
      // Read only once the call has passed the access check.
      .read_body = [value] { return string_property(value, "body"); },
      .oversized = bool_property(value, "oversized"),
      .gesture = bool_property(value, "gesture") ? bridge::Gesture::User : bridge::Gesture::None,
  };
  return bridge::answer(calls_, facts, call);
}

}  // namespace velquor::platform::gtk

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
    if (typeof op !== 'string' || typeof name !== 'string' || typeof body !== 'string' ||
        op.indexOf('\n') !== -1) {
      answer(id, '{"err":"malformed bridge call"}');
      return;
    }
    let gesture = false;
    if (op === 'open' && now() - activatedAt < gestureMs) {
      gesture = true;
      activatedAt = -Infinity;
    }
    const oversized = body.length > maxBody;
    // One text for what the shell checks first, the body apart, so the
    // shell reads the body only once the call has passed its check.
    const header = (oversized ? 'o' : '-') + (gesture ? 'g' : '-') + '\n' + String(self.origin) + '\n' +
                   op + '\n' + (name.length > maxBody ? '' : name);
    send([header, oversized ? '' : body])
      .then((reply) => answer(id, String(reply)), () => answer(id, '{"err":"internal error"}'));
  }, true);
})();
)JS";

// The whole text of an array's element, NUL characters included: a name
// like "open_chart\0x" must reach the access check as it is, not cut short
// to a name it may call. Empty for anything but a text.
std::string string_element(JSCValue* array, guint index) {
  auto member = GObjectPtr<JSCValue>::adopt(jsc_value_object_get_property_at_index(array, index));
  if (!member || !jsc_value_is_string(member.get())) return {};
  GBytesPtr bytes(jsc_value_to_string_as_bytes(member.get()));
  if (!bytes) return {};
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes.get(), &size));
  return data != nullptr ? std::string(data, size) : std::string();
}

}  // namespace

std::string bridge_listener_script() {
  std::string script(kListener);
  const std::string_view mark = "@MAX_BODY@";
  script.replace(script.find(mark), mark.size(), std::to_string(bridge::kMaxBodyBytes));
  return script;
}

BridgeMessages::BridgeMessages(bridge::PageCalls& calls, ViewOf view_of)
    : calls_(calls), view_of_(std::move(view_of)) {}

void BridgeMessages::attach(WebKitUserContentManager* content) {
  static const std::string listener = bridge_listener_script();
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
  if (from.view == nullptr || !jsc_value_is_array(value)) return R"({"err":"malformed bridge call"})";
  const std::string text = string_element(value, 0);
  const auto header = bridge::unpack_call_header(text);
  if (!header) return R"({"err":"malformed bridge call"})";
  // The URI is null before content has begun loading.
  const char* top = webkit_web_view_get_uri(from.view);
  const bridge::EngineFacts facts{header->origin, from.label, top != nullptr ? top : ""};
  const bridge::WireCall call{
      .operation = header->operation,
      .name = header->name,
      // Read only once the call has passed the access check.
      .read_body = [value] { return string_element(value, 1); },
      .oversized = header->oversized,
      .gesture = header->gesture,
  };
  return bridge::answer(calls_, facts, call);
}

}  // namespace velquor::platform::gtk

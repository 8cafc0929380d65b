#include "platform/webview2/page_bridge.hpp"

#include <nlohmann/json.hpp>

#include "bridge/access_control.hpp"
#include "bridge/page_api_script.hpp"
#include "bridge/wire.hpp"
#include "url/url.hpp"

namespace velquor::platform::webview2 {
namespace {

// Calls go out as web messages of the top document; answers and pushed
// events come back as web messages to it, an event's text marked with
// kEventPrefix (an answer's starts with its call's number). The transport's
// references are taken before any page script runs, like the API's own.
constexpr std::string_view kSkipWhen = "window !== window.top || !window.chrome || !window.chrome.webview";

constexpr std::string_view kSetup = R"JS(  const channel = window.chrome.webview;
  const post = channel.postMessage.bind(channel);
  const subscribe = channel.addEventListener.bind(channel);
)JS";

constexpr std::string_view kSend = "post(toJson({ id, op, name, body }));";

constexpr std::string_view kSubscribe = R"JS(  subscribe('message', (event) => {
    const text = String(event.data);
    if (text.slice(0, 6) === 'event:') deliver(text.slice(6));
    else reply(text);
  });
)JS";

static_assert(kEventPrefix.size() == 6, "the script cuts the event prefix by its length");

}  // namespace

std::string page_event_text(std::string_view message_json) {
  std::string text(kEventPrefix);
  text += message_json;
  return text;
}

std::string engine_origin(std::string_view local_origin, std::string_view source) {
  if (source.size() > local_origin.size() && source.starts_with(local_origin) &&
      source[local_origin.size()] == '/')
    return std::string(local_origin);
  auto parsed = url::parse(source);
  return parsed ? parsed->origin() : std::string("null");
}

std::string page_api_script() {
  return bridge::page_api_script(bridge::PageTransport{kSkipWhen, kSetup, kSend, kSubscribe, {}});
}

bool may_call_bridge(const bridge::PageCalls& calls, std::string_view local_origin,
                     std::string_view label, std::string_view source) {
  const std::string origin = engine_origin(local_origin, source);
  const bridge::Caller caller = bridge::caller_of(bridge::EngineFacts{origin, label, source});
  // The bridge's own event call is granted to every page that may call
  // anything at all.
  return calls.admit(bridge::builtin::kEmit, caller).has_value();
}

std::string answer_message(bridge::PageCalls& calls, std::string_view local_origin,
                           std::string_view label, std::string_view source, std::string_view message) {
  const nlohmann::json call = nlohmann::json::parse(message, nullptr, false);
  if (!call.is_object()) return {};
  const auto id = call.find("id");
  if (id == call.end() || !id->is_number_integer()) return {};
  const std::string prefix = std::to_string(id->get<long long>()) + ":";
  const auto text_of = [&call](const char* key) -> std::string_view {
    const auto found = call.find(key);
    return found != call.end() && found->is_string() ? std::string_view(found->get_ref<const std::string&>())
                                                     : std::string_view();
  };
  const std::string origin = engine_origin(local_origin, source);
  const bridge::EngineFacts facts{origin, label, source};
  const std::string_view body = text_of("body");
  bridge::WireCall wire{text_of("op"), text_of("name"), [body] { return std::string(body); },
                        body.size() > bridge::kMaxBodyBytes, bridge::Gesture::None};
  return prefix + bridge::answer(calls, facts, wire);
}

}  // namespace velquor::platform::webview2

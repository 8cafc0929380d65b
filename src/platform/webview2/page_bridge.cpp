#include "platform/webview2/page_bridge.hpp"

#include <nlohmann/json.hpp>

#include "bridge/access_control.hpp"
#include "bridge/wire.hpp"
#include "url/url.hpp"

namespace velquor::platform::webview2 {
namespace {

// The page API's own references are taken before any page script runs, so
// a page that replaces them later does not break the API; what a page does
// to the API only affects that page.
constexpr std::string_view kScript = R"JS((() => {
  'use strict';
  if (window !== window.top || window.velquorDesktop || !window.chrome || !window.chrome.webview) return;
  const channel = window.chrome.webview;
  const post = channel.postMessage.bind(channel);
  const toJson = JSON.stringify;
  const fromJson = JSON.parse;
  const Err = Error;
  const Rejected = Promise.reject.bind(Promise);
  const pending = new Map();
  let nextCall = 1;

  channel.addEventListener('message', (event) => {
    const text = String(event.data);
    const cut = text.indexOf(':');
    const id = Number(text.slice(0, cut));
    const waiting = pending.get(id);
    if (waiting === undefined) return;
    pending.delete(id);
    let reply;
    try {
      reply = fromJson(text.slice(cut + 1));
    } catch (e) {
      waiting.reject(new Err('malformed bridge reply'));
      return;
    }
    if (reply !== null && typeof reply === 'object' && 'err' in reply) waiting.reject(new Err(String(reply.err)));
    else waiting.resolve(reply === null || reply.ok === undefined ? null : reply.ok);
  });

  const call = (op, name, body) =>
    new Promise((resolve, reject) => {
      const id = nextCall++;
      pending.set(id, { resolve, reject });
      post(toJson({ id, op, name, body }));
    });
  const jsonOf = (value, what) => {
    let text;
    try {
      text = toJson(value);
    } catch (e) {
      return new Err(what + ' cannot be sent as JSON: ' + (e && e.message ? e.message : String(e)));
    }
    return text === undefined ? 'null' : text;
  };
  const nameOf = (value, what) => {
    if (typeof value === 'symbol') return new Err(what + ' is a symbol, not a text');
    try {
      return String(value);
    } catch (e) {
      return new Err(what + ' is not a text');
    }
  };
  const invoke = (command, args) => {
    const name = nameOf(command, 'the command name');
    if (name instanceof Err) return Rejected(name);
    if (name === 'opener.open' && args !== null && typeof args === 'object' && typeof args.url === 'string')
      return call('open', args.url, '');
    const body = jsonOf(args === undefined ? {} : args, 'the arguments of ' + name);
    if (body instanceof Err) return Rejected(body);
    return call('invoke', name, body);
  };
  const api = Object.freeze({
    invoke,
    emit(event, payload) {
      const name = nameOf(event, 'the event name');
      if (name instanceof Err) return Rejected(name);
      const body = jsonOf(payload, 'the payload of ' + name);
      if (body instanceof Err) return Rejected(body);
      return call('emit', name, body);
    },
    currentLink() {
      return call('current-link', '', '');
    },
  });
  Object.defineProperty(window, 'velquorDesktop', { value: api, enumerable: true });
})();
)JS";

}  // namespace

std::string engine_origin(std::string_view local_origin, std::string_view source) {
  if (source.size() > local_origin.size() && source.starts_with(local_origin) &&
      source[local_origin.size()] == '/')
    return std::string(local_origin);
  auto parsed = url::parse(source);
  return parsed ? parsed->origin() : std::string("null");
}

std::string page_api_script() { return std::string(kScript); }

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

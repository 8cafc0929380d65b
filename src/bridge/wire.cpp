#include "bridge/wire.hpp"

#include <optional>

#include "bridge/access_control.hpp"

namespace velquor::bridge {
namespace {

using nlohmann::json;

// True when the address belongs to the origin: the origin is a prefix and
// is followed by the path, query or fragment, or nothing.
bool address_is_on_origin(std::string_view address, std::string_view origin) {
  if (!address.starts_with(origin)) return false;
  if (address.size() == origin.size()) return true;
  const char next = address[origin.size()];
  return next == '/' || next == '?' || next == '#';
}

std::string ok_reply(const json& value) {
  json reply = json::object();
  reply["ok"] = value;
  return reply.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string error_reply(std::string_view message) {
  json reply = json::object();
  reply["err"] = message;
  return reply.dump(-1, ' ', false, json::error_handler_t::replace);
}

// The name the access check knows an operation by.
std::optional<std::string_view> checked_name(const WireCall& call) {
  if (call.operation == "invoke") return call.name;
  if (call.operation == "emit") return builtin::kEmit;
  if (call.operation == "current-link") return builtin::kCurrentLink;
  if (call.operation == "open") return builtin::kOpen;
  return std::nullopt;
}

}  // namespace

Caller caller_of(const EngineFacts& facts) {
  Caller caller{
      // Each window holds exactly one web view, labelled like its window.
      .window_label = std::string(facts.window_label),
      .webview_label = std::string(facts.window_label),
      .page_url = "null",
  };
  if (facts.origin.empty() || facts.origin == "null") return caller;
  if (address_is_on_origin(facts.top_address, facts.origin)) {
    caller.page_url = facts.top_address;
  } else {
    caller.page_url = facts.origin;
    caller.page_url += '/';
  }
  return caller;
}

std::string answer(PageCalls& calls, const EngineFacts& facts, const WireCall& call) {
  const auto name = checked_name(call);
  if (!name) return error_reply(kMalformedCall);
  const Caller caller = caller_of(facts);
  if (auto admitted = calls.admit(*name, caller); !admitted) return error_reply(admitted.error().message);
  if (call.oversized) return error_reply(kBodyTooLarge);

  Answer result;
  if (call.operation == "invoke") {
    const std::string body = call.read_body ? call.read_body() : std::string();
    const json args = json::parse(body, nullptr, /*allow_exceptions=*/false);
    if (args.is_discarded()) return error_reply(kMalformedCall);
    result = calls.invoke(caller, call.name, args);
  } else if (call.operation == "emit") {
    const std::string body = call.read_body ? call.read_body() : std::string();
    result = calls.emit(caller, call.name, body);
  } else if (call.operation == "current-link") {
    result = calls.current_link(caller);
  } else {
    result = calls.open_external(caller, call.name, call.gesture);
  }
  if (result) return ok_reply(*result);
  return error_reply(result.error().message);
}

}  // namespace velquor::bridge

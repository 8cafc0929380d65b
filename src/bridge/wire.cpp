#include "bridge/wire.hpp"

#include <optional>
#include <string>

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

// Follows the nesting of a JSON text without building its value, and stops
// the reading at the first container past the limit.
class NestingProbe final : public json::json_sax_t {
 public:
  explicit NestingProbe(int limit) : limit_(limit) {}
  bool too_deep() const { return too_deep_; }

  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(json::number_integer_t) override { return true; }
  bool number_unsigned(json::number_unsigned_t) override { return true; }
  bool number_float(json::number_float_t, const json::string_t&) override { return true; }
  bool string(json::string_t&) override { return true; }
  bool binary(json::binary_t&) override { return true; }
  bool key(json::string_t&) override { return true; }
  bool start_object(std::size_t) override { return enter(); }
  bool start_array(std::size_t) override { return enter(); }
  bool end_object() override { return leave(); }
  bool end_array() override { return leave(); }
  bool parse_error(std::size_t, const std::string&, const json::exception&) override { return false; }

 private:
  bool enter() {
    too_deep_ = ++depth_ > limit_;
    return !too_deep_;
  }
  bool leave() {
    --depth_;
    return true;
  }

  int limit_;
  int depth_ = 0;
  bool too_deep_ = false;
};

// The name the access check knows an operation by.
std::optional<std::string_view> checked_name(const WireCall& call) {
  if (call.operation == "invoke") return call.name;
  if (call.operation == "emit") return builtin::kEmit;
  if (call.operation == "current-link") return builtin::kCurrentLink;
  if (call.operation == "open") return builtin::kOpen;
  return std::nullopt;
}

}  // namespace

Nesting nesting_of(std::string_view text, int limit) {
  NestingProbe probe(limit);
  const bool parsed = json::sax_parse(text, &probe);
  if (probe.too_deep()) return Nesting::TooDeep;
  return parsed ? Nesting::Within : Nesting::Malformed;
}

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

std::optional<CallHeader> unpack_call_header(std::string_view text) {
  if (text.size() < 3 || text[2] != '\n') return std::nullopt;
  const char oversized = text[0], gesture = text[1];
  if ((oversized != 'o' && oversized != '-') || (gesture != 'g' && gesture != '-')) return std::nullopt;
  text.remove_prefix(3);
  const std::size_t origin_end = text.find('\n');
  if (origin_end == std::string_view::npos) return std::nullopt;
  const std::size_t operation_end = text.find('\n', origin_end + 1);
  if (operation_end == std::string_view::npos) return std::nullopt;
  return CallHeader{
      .origin = text.substr(0, origin_end),
      .operation = text.substr(origin_end + 1, operation_end - origin_end - 1),
      .name = text.substr(operation_end + 1),
      .oversized = oversized == 'o',
      .gesture = gesture == 'g' ? Gesture::User : Gesture::None,
  };
}

std::string answer(PageCalls& calls, const EngineFacts& facts, const WireCall& call) {
  const auto name = checked_name(call);
  if (!name) return error_reply(kMalformedCall);
  // The one access check of the call, before any byte of its body is read.
  auto admitted = calls.admit(*name, caller_of(facts));
  if (!admitted) return error_reply(admitted.error().message);
  if (call.oversized) return error_reply(kBodyTooLarge);

  Answer result;
  if (call.operation == "invoke") {
    // The body's nesting is bounded here, once, before any value is built:
    // everything behind this point may copy and print what it is given.
    const std::string body = call.read_body ? call.read_body() : std::string();
    const Nesting nesting = nesting_of(body);
    if (nesting == Nesting::TooDeep) return error_reply(kNestedTooDeeply);
    if (nesting == Nesting::Malformed) return error_reply(kMalformedCall);
    result = calls.invoke(*admitted, json::parse(body, nullptr, /*allow_exceptions=*/false));
  } else if (call.operation == "emit") {
    // The payload goes on as text; the shell's own handlers and the
    // listening pages each read it, so it is bounded here as well. Text
    // that is no JSON at all still goes on: it reaches no page.
    const std::string body = call.read_body ? call.read_body() : std::string();
    if (nesting_of(body) == Nesting::TooDeep) return error_reply(kNestedTooDeeply);
    result = calls.emit(*admitted, call.name, body);
  } else if (call.operation == "current-link") {
    result = calls.current_link(*admitted);
  } else {
    result = calls.open_external(*admitted, call.name, call.gesture);
  }
  if (result) return ok_reply(*result);
  return error_reply(result.error().message);
}

}  // namespace velquor::bridge

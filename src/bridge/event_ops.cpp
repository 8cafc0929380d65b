// Page events between the shell's windows, and the shell's own handling of
// the two site events.
#include "base/config.hpp"
#include "bridge/event_hub.hpp"
#include "bridge/kinds.hpp"
#include "bridge/operation_targets.hpp"

namespace velquor::bridge {
namespace {

using nlohmann::json;

std::expected<std::string, Error> event_name(const OperationCall& call) {
  auto event = call.arguments().text("event");
  if (!event) return event;
  if (!EventHub::valid_name(*event))
    return std::unexpected(bad_argument(call.name, "event", "expected an event name for key"));
  return event;
}

// The payload is optional: an event without one carries null.
json payload_of(const OperationCall& call) {
  const json* payload = call.arguments().member("payload");
  return payload != nullptr ? *payload : json(nullptr);
}

Answer emit(OperationCall& call) {
  auto event = event_name(call);
  if (!event) return std::unexpected(event.error());
  const json payload = payload_of(call);
  if (call.targets.shell_event)
    call.targets.shell_event(*event, payload.dump(-1, ' ', false, json::error_handler_t::replace));
  call.targets.events.deliver(Channel::Page, *event, payload, call.caller.window_label);
  return nullptr;
}

// Only the pages in the target window hear it; the shell's own handlers of
// the site events listen to events for every window, not to these.
Answer emit_to(OperationCall& call) {
  auto target = call.arguments().text("target");
  if (!target) return std::unexpected(target.error());
  if (call.targets.config.window(*target) == nullptr)
    return std::unexpected(bad_argument(call.name, "target", "no shell window for key"));
  auto event = event_name(call);
  if (!event) return std::unexpected(event.error());
  call.targets.events.deliver(Channel::Page, *event, payload_of(call), call.caller.window_label,
                              std::string_view(*target));
  return nullptr;
}

Answer listen(OperationCall& call) {
  auto event = event_name(call);
  if (!event) return std::unexpected(event.error());
  return call.targets.events.listen(call.caller.window_label, Channel::Page, *event);
}

constexpr Operation kOperations[] = {
    {"event.emit", &emit},
    {"event.emit_to", &emit_to},
    {"event.listen", &listen},
    {"event.unlisten", &unlisten_listener},
};

}  // namespace

Answer unlisten_listener(OperationCall& call) {
  auto id = call.arguments().integer("id");
  if (!id) return std::unexpected(id.error());
  if (*id <= 0 || !call.targets.events.unlisten(call.caller.window_label, static_cast<EventHub::Id>(*id)))
    return std::unexpected(failed("no listener " + std::to_string(*id) + " of this page"));
  return nullptr;
}

const Kind& event_kind() {
  static const Kind kind{"event", "allow-events", kOperations};
  return kind;
}

}  // namespace velquor::bridge

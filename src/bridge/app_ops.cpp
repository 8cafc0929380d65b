// Application information, and listeners for the application's own events.
#include "base/config.hpp"
#include "bridge/event_hub.hpp"
#include "bridge/kinds.hpp"
#include "bridge/operation_targets.hpp"

namespace velquor::bridge {
namespace {

const base::Identity& identity(const OperationCall& call) { return call.targets.config.identity; }

Answer name(OperationCall& call) { return identity(call).product_name; }
Answer version(OperationCall& call) { return identity(call).version.text(); }
Answer identifier(OperationCall& call) { return identity(call).identifier; }
Answer framework_version(OperationCall& call) { return std::string(call.targets.framework_version); }
Answer package_type(OperationCall& call) { return std::string(call.targets.package_type); }
// Pages may open further windows of the shell (the pop-outs).
Answer supports_multiple_windows(OperationCall&) { return true; }

// Accepts only an exact entry of kApplicationEvents; the comparison is case-sensitive. The
// listener is stored under the caller's window label on Channel::Application, so a page that emits
// the same name through event.emit, which delivers on Channel::Page, cannot trigger it.
Answer listen(OperationCall& call) {
  auto event = call.arguments().text("event");
  if (!event) return std::unexpected(event.error());
  bool known = false;
  // The check belongs here because EventHub::listen() stores whatever name it is given.
  for (auto e : kApplicationEvents) known = known || e == *event;
  if (!known) return std::unexpected(bad_argument(call.name, "event", "unknown application event for key"));
  return call.targets.events.listen(call.caller.window_label, Channel::Application, *event);
}

// app.unlisten shares its handler with event.unlisten: the hub numbers listeners of every channel
// from one counter, so an id needs no channel beside it.
constexpr Operation kOperations[] = {
    {"app.name", &name},
    {"app.version", &version},
    {"app.identifier", &identifier},
    {"app.framework_version", &framework_version},
    {"app.package_type", &package_type},
    {"app.supports_multiple_windows", &supports_multiple_windows},
    {"app.listen", &listen},
    {"app.unlisten", &unlisten_listener},
};

}  // namespace

// The static is built on the first call, and the reference stays valid afterwards.
const Kind& app_kind() {
  static const Kind kind{"app", "allow-app-information", kOperations};
  return kind;
}

}  // namespace velquor::bridge

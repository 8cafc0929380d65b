/*
 * Splits a page call in two: admit() checks access and finds the operation without seeing the
 * arguments, and run() hands them to the handler.
 */
#include "bridge/dispatcher.hpp"

#include "bridge/access_control.hpp"
#include "bridge/operation_registry.hpp"

namespace velquor::bridge {

std::expected<Admission, Error> Dispatcher::admit(std::string_view name, const Caller& caller) const {
  auto allowed = access_.check(name, caller.window_label, caller.webview_label, caller.page_url);
  if (!allowed) return std::unexpected(allowed.error());
  const Operation* operation = find_operation(name);
  if (operation == nullptr)
    return std::unexpected(Error{ErrorKind::UnknownCommand, "Command " + std::string(name) + " not found"});
  // Keeps the matching indices together with the rule list they index; one means nothing without
  // the other.
  return Admission(caller, *operation, MatchedRules{access_.rules_for(name), std::move(*allowed)});
}

Answer Dispatcher::run(const Admission& admitted, const nlohmann::json& args, Gesture gesture) const {
  OperationCall call{admitted.name(), admitted.caller(), admitted.rules(), args, targets_, gesture};
  return admitted.operation_->handler(call);
}

}  // namespace velquor::bridge

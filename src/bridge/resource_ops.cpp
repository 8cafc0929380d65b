// Closing one of the page's resource handles, of any kind.
#include "bridge/kinds.hpp"
#include "bridge/operation_targets.hpp"
#include "bridge/page_resources.hpp"

namespace velquor::bridge {
namespace {

// The window label is the page's key in the table, so an id that was closed, never existed or
// belongs to another page gives the same failure.
Answer close(OperationCall& call) {
  auto id = call.arguments().integer("rid");
  if (!id) return std::unexpected(id.error());
  // Zero and negative ids are refused before the cast to an unsigned id.
  if (*id <= 0 || !call.targets.resources.close(call.caller.window_label, static_cast<PageResources::Id>(*id)))
    return std::unexpected(failed("no resource " + std::to_string(*id) + " of this page"));
  return nullptr;
}

constexpr Operation kResource[] = {{"resource.close", &close}};

}  // namespace

// Created on first use and shared by later callers.
const Kind& resource_kind() {
  static const Kind kind{"resource", "allow-resources", kResource};
  return kind;
}

}  // namespace velquor::bridge

// The link the shell was first started with.
#include "bridge/kinds.hpp"
#include "bridge/operation_targets.hpp"

namespace velquor::bridge {
namespace {

Answer current_link(OperationCall& call) {
  if (!call.targets.current_link) return nullptr;
  return *call.targets.current_link;
}

constexpr Operation kLink[] = {{"link.current", &current_link}};

}  // namespace

const Kind& link_kind() {
  static const Kind kind{"link", "allow-links", kLink};
  return kind;
}

}  // namespace velquor::bridge

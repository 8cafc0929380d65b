// The desktop's default handler for an address.
#include "bridge/access_control.hpp"
#include "bridge/kinds.hpp"
#include "bridge/operation_targets.hpp"
#include "ports/opener.hpp"

namespace velquor::bridge {
namespace {

Answer open(OperationCall& call) {
  auto url = call.arguments().text("url");
  if (!url) return std::unexpected(url.error());
  if (!call.targets.access.opener_allows(*url))
    return std::unexpected(Error{ErrorKind::Refused, "Address not allowed by the opener scope"});
  // A page may not throw windows of the desktop's browser at the user on its
  // own: only a click or key press of the user opens an address.
  if (call.gesture != Gesture::User)
    return std::unexpected(Error{ErrorKind::Refused, "Opening an address needs a user gesture"});
  call.targets.opener.open(*url);
  return nullptr;
}

constexpr Operation kOpener[] = {{"opener.open", &open}};

}  // namespace

const Kind& opener_kind() {
  static const Kind kind{"opener", "allow-opener", kOpener};
  return kind;
}

}  // namespace velquor::bridge

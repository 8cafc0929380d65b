#pragma once

#include <expected>
#include <string_view>

#include <nlohmann/json.hpp>

#include "bridge/dispatcher.hpp"
#include "ports/invocation.hpp"

namespace velquor::bridge {

// What the page API can ask of the shell, once a transport has learnt from
// the engine who is calling. A call is admitted first, by the one access
// check, before the transport reads anything else it carries; what it asks
// is then carried out on that admission, with no second check.
//
// Threads: any; see the implementation's header.
class PageCalls {
 public:
  virtual ~PageCalls() = default;

  // The access check, for an operation or command name.
  virtual std::expected<Admission, Error> admit(std::string_view name, const Caller& caller) const = 0;

  // A command or operation: its handler, on the decoded arguments.
  virtual Answer invoke(const Admission& admitted, const nlohmann::json& args) = 0;
  // A page event, on an admission for builtin::kEmit; answers null once
  // delivered.
  virtual Answer emit(const Admission& admitted, std::string_view event, std::string_view payload_json) = 0;
  // The link the first launch was started with, or null; on an admission
  // for builtin::kCurrentLink.
  virtual Answer current_link(const Admission& admitted) = 0;
  // Hands an address to the desktop's default handler, on an admission for
  // builtin::kOpen: the opener's scope, and a user gesture.
  virtual Answer open_external(const Admission& admitted, std::string_view address, Gesture gesture) = 0;
};

}  // namespace velquor::bridge

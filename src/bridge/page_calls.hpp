#pragma once

#include <expected>
#include <string_view>

#include <nlohmann/json.hpp>

#include "ports/invocation.hpp"

namespace velquor::bridge {

// Whether a real user action (a click or key press the engine delivered, not
// one a script made) stands right behind a call.
enum class Gesture { None, User };

// What the page API can ask of the shell, once a transport has learnt from
// the engine who is calling. Every call checks access first.
//
// Threads: any; see the implementation's header.
class PageCalls {
 public:
  virtual ~PageCalls() = default;

  // The access check alone, for an operation or command name. A transport
  // runs it before it reads anything else the call carries.
  virtual std::expected<void, Error> admit(std::string_view name, const Caller& caller) const = 0;

  // A command: access check, then dispatch.
  virtual Answer invoke(const Caller& caller, std::string_view command, const nlohmann::json& args) = 0;
  // A page event; answers null once delivered.
  virtual Answer emit(const Caller& caller, std::string_view event, std::string_view payload_json) = 0;
  // The link the first launch was started with, or null.
  virtual Answer current_link(const Caller& caller) = 0;
  // Hands an address to the desktop's default handler: access check, the
  // opener's scope, and a user gesture.
  virtual Answer open_external(const Caller& caller, std::string_view address, Gesture gesture) = 0;
};

}  // namespace velquor::bridge

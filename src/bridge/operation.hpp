#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "bridge/args.hpp"
#include "ports/invocation.hpp"

namespace velquor::bridge {

struct Rule;
struct OperationTargets;

// What a page receives: a JSON value or an error.
using Answer = std::expected<nlohmann::json, Error>;

// Whether a real user action (a click or key press the engine delivered, not
// one a script made) stands right behind a call.
enum class Gesture { None, User };

// The rules of the access table that let one call through; they travel with
// the call to its handler.
struct MatchedRules {
  const std::vector<Rule>* rules = nullptr;
  std::vector<std::size_t> indices;
};

// One call of an operation, after the access check let it through.
struct OperationCall {
  std::string_view name;
  const Caller& caller;
  const MatchedRules& rules;
  const nlohmann::json& args;  // whatever the page sent; handlers decode it
  OperationTargets& targets;
  // Whether a user gesture stands behind the call.
  Gesture gesture = Gesture::None;

  // The one reader of the arguments (bridge/args.hpp).
  Args arguments() const { return Args(name, args); }
};

// A handler answers a JSON value or an Error. Plain functions: a kind's
// handlers are data known when the program is built, like the table.
using Handler = Answer (*)(OperationCall&);

struct Operation {
  std::string_view name;  // "kind.operation", lower snake case
  Handler handler;
  // The permission that grants it; empty: the kind's own.
  std::string_view permission = {};
  // A second permission that grants it as well (its rules are then held
  // twice in the table, which changes nothing).
  std::string_view also_granted_by = {};
};

// A kind of operation: the handlers it registers and the permission that
// grants them.
struct Kind {
  std::string_view name;        // "window", "event", ...
  std::string_view permission;  // "allow-windows", ...
  std::span<const Operation> operations;
};

// ---- the framework's errors, shared by the handlers ----

Error bad_argument(std::string_view operation, std::string_view key, std::string_view what);
Error not_installed(std::string_view integration);  // "plugin {} not found"
Error failed(std::string_view message);              // an operation that could not be done

}  // namespace velquor::bridge

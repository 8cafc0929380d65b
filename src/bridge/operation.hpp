#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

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

// ---- what handlers share: argument decoding and the framework's errors ----

Error bad_argument(std::string_view operation, std::string_view key, std::string_view what);
Error not_installed(std::string_view integration);  // "plugin {} not found"
Error failed(std::string_view message);              // an operation that could not be done

// Decoders for one key of the argument object. A missing key or a value of
// another type is the argument error naming the key and the operation.
std::expected<std::string, Error> string_arg(const OperationCall& call, std::string_view key);
std::expected<std::optional<std::string>, Error> optional_string_arg(const OperationCall& call,
                                                                     std::string_view key);
std::expected<bool, Error> bool_arg(const OperationCall& call, std::string_view key);
std::expected<std::int64_t, Error> integer_arg(const OperationCall& call, std::string_view key);
std::expected<std::vector<std::string>, Error> string_list_arg(const OperationCall& call,
                                                               std::string_view key);

}  // namespace velquor::bridge

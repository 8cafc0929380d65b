#include "bridge/operation.hpp"

#include <cmath>

#include "bridge/args.hpp"

namespace velquor::bridge {
namespace {

using nlohmann::json;

const json* member(const OperationCall& call, std::string_view key) {
  if (!call.args.is_object()) return nullptr;
  auto it = call.args.find(key);
  return it == call.args.end() ? nullptr : &*it;
}

template <class T, class Test>
std::expected<T, Error> typed(const OperationCall& call, std::string_view key, std::string_view what,
                              Test test) {
  const json* value = member(call, key);
  if (value == nullptr) return std::unexpected(bad_argument(call.name, key, "missing required key"));
  if (!test(*value)) return std::unexpected(bad_argument(call.name, key, what));
  return value->get<T>();
}

}  // namespace

// The wording of the shell's commands' argument error, so that a page reads
// one form for every name it calls.
Error bad_argument(std::string_view operation, std::string_view key, std::string_view what) {
  return Error{ErrorKind::BadArgument, "invalid args for command " + std::string(operation) + ": " +
                                           std::string(what) + " " + std::string(key)};
}

Error not_installed(std::string_view integration) {
  return Error{ErrorKind::NotInstalled, "plugin " + std::string(integration) + " not found"};
}

Error failed(std::string_view message) { return Error{ErrorKind::Failed, std::string(message)}; }

std::expected<std::string, Error> string_arg(const OperationCall& call, std::string_view key) {
  return Args(call.name, call.args).text(key);
}

std::expected<std::optional<std::string>, Error> optional_string_arg(const OperationCall& call,
                                                                     std::string_view key) {
  return Args(call.name, call.args).optional_text(key);
}

std::expected<bool, Error> bool_arg(const OperationCall& call, std::string_view key) {
  return Args(call.name, call.args).flag(key);
}

std::expected<std::int64_t, Error> integer_arg(const OperationCall& call, std::string_view key) {
  // Scripts have only one number type: 3.0 is an integer there.
  const json* value = member(call, key);
  if (value == nullptr) return std::unexpected(bad_argument(call.name, key, "missing required key"));
  if (value->is_number_integer()) return value->get<std::int64_t>();
  if (value->is_number_float()) {
    const double d = value->get<double>();
    if (std::isfinite(d) && std::trunc(d) == d && std::fabs(d) <= 9007199254740992.0)
      return static_cast<std::int64_t>(d);
  }
  return std::unexpected(bad_argument(call.name, key, "expected an integer for key"));
}

std::expected<std::vector<std::string>, Error> string_list_arg(const OperationCall& call,
                                                               std::string_view key) {
  return typed<std::vector<std::string>>(call, key, "expected an array of strings for key", [](const json& v) {
    if (!v.is_array()) return false;
    for (const json& item : v)
      if (!item.is_string()) return false;
    return true;
  });
}

}  // namespace velquor::bridge

#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "ports/invocation.hpp"

namespace velquor::desktop {

// Reads the arguments of one page operation. Every failure is the bridge's
// argument error, naming the key and the operation the way the shell's own
// commands do, so a page sees one wording for all of them. Keys the
// operation does not know are not read.
class OpArgs {
 public:
  OpArgs(std::string_view operation, const nlohmann::json& args)
      : operation_(operation), args_(args) {}

  std::expected<std::string, bridge::Error> text(std::string_view key) const;
  std::expected<std::optional<std::string>, bridge::Error> optional_text(std::string_view key) const;
  // An integer within [min, max].
  std::expected<std::int64_t, bridge::Error> integer(std::string_view key, std::int64_t min,
                                                     std::int64_t max) const;
  std::expected<std::optional<std::int64_t>, bridge::Error> optional_integer(
      std::string_view key, std::int64_t min, std::int64_t max) const;
  std::expected<std::optional<bool>, bridge::Error> optional_flag(std::string_view key) const;
  // The value itself when present (any type), for lists and nested objects.
  const nlohmann::json* member(std::string_view key) const;

  // The argument error for `key`, with `why` ("missing required key",
  // "expected a string for key", ...).
  bridge::Error error(std::string_view why, std::string_view key) const;
  std::string_view operation() const { return operation_; }

 private:
  std::string_view operation_;
  const nlohmann::json& args_;
};

// "menu.popup" -> "popup": the operation within its kind. A name without a
// kind is returned as it is.
inline std::string_view short_name(std::string_view name) {
  const auto dot = name.find('.');
  return dot == std::string_view::npos ? name : name.substr(dot + 1);
}

// A failure of the work itself, after the arguments were read (an unknown
// handle, a limit reached, a file that may not be read). The page's promise
// rejects with `message`.
bridge::Error op_failure(std::string message);

}  // namespace velquor::desktop

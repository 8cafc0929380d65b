#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "ports/invocation.hpp"

namespace velquor::bridge {

// Reads the argument object of one page call. This is where a page's JSON
// ends: each kind's handlers read their keys here and hand typed values to
// the desktop models below. Every failure is the argument error naming the
// key and the operation the way the shell's own commands do, so a page sees
// one wording for all of them. A key that is absent or null counts as not
// given. Keys the operation does not know are not read.
class Args {
 public:
  Args(std::string_view operation, const nlohmann::json& args) : operation_(operation), args_(args) {}

  std::expected<std::string, Error> text(std::string_view key) const;
  std::expected<std::optional<std::string>, Error> optional_text(std::string_view key) const;
  // An integer within [min, max]; 3.0 counts as an integer, 3.5 does not.
  // Without a range, any integer a script's number holds exactly.
  static constexpr std::int64_t kMaxExact = 9007199254740992;  // 2^53
  std::expected<std::int64_t, Error> integer(std::string_view key, std::int64_t min = -kMaxExact,
                                             std::int64_t max = kMaxExact) const;
  std::expected<std::optional<std::int64_t>, Error> optional_integer(std::string_view key,
                                                                     std::int64_t min,
                                                                     std::int64_t max) const;
  std::expected<bool, Error> flag(std::string_view key) const;
  std::expected<std::optional<bool>, Error> optional_flag(std::string_view key) const;
  // An array of strings.
  std::expected<std::vector<std::string>, Error> text_list(std::string_view key) const;
  // The value itself when given (any type), for lists and nested objects;
  // nullptr when absent.
  const nlohmann::json* member(std::string_view key) const;
  // The whole argument value as the page sent it.
  const nlohmann::json& value() const { return args_; }

  // The argument error for `key`, with `why` ("missing required key",
  // "expected a string for key", ...).
  Error error(std::string_view why, std::string_view key) const;
  std::string_view operation() const { return operation_; }

 private:
  std::string_view operation_;
  const nlohmann::json& args_;
};

}  // namespace velquor::bridge

/*
 * Turns the JSON values of one page call into typed values, or into an argument error. The readers
 * look their key up through member(), and the optional forms report an absent or null value as an
 * empty optional. text(), integer() and flag() call their optional form and turn that empty result
 * into the missing-key error, while text_list() makes the same test itself. The object refers to
 * the caller's JSON, which must outlive it and the pointers member() returns.
 */
#include "bridge/args.hpp"

#include <cmath>

#include "bridge/operation.hpp"

namespace velquor::bridge {

using nlohmann::json;

const json* Args::member(std::string_view key) const {
  // Arguments that are an array, a string or null have no members, so a required key then reads as
  // missing.
  if (!args_.is_object()) return nullptr;
  auto it = args_.find(key);
  return it == args_.end() ? nullptr : &*it;
}

Error Args::error(std::string_view why, std::string_view key) const {
  return bad_argument(operation_, key, why);
}

std::expected<std::optional<std::string>, Error> Args::optional_text(
    std::string_view key) const {
  const json* value = member(key);
  if (value == nullptr || value->is_null()) return std::nullopt;
  if (!value->is_string()) return std::unexpected(error("expected a string for key", key));
  return value->get<std::string>();
}

std::expected<std::string, Error> Args::text(std::string_view key) const {
  auto value = optional_text(key);
  if (!value) return std::unexpected(value.error());
  if (!*value) return std::unexpected(error("missing required key", key));
  // The outer value is the expected, the inner one the optional; both were checked above, so the
  // string can be moved out.
  return std::move(**value);
}

std::expected<std::optional<std::int64_t>, Error> Args::optional_integer(
    std::string_view key, std::int64_t min, std::int64_t max) const {
  const json* value = member(key);
  if (value == nullptr || value->is_null()) return std::nullopt;
  // JSON numbers from a page are doubles; 3.0 is an integer, 3.5 is not.
  std::int64_t number = 0;
  if (value->is_number_integer()) {
    // Compared as unsigned before the conversion, because 18446744073709551615 would become -1 as
    // a signed number and pass the default range.
    if (value->is_number_unsigned() && value->get<std::uint64_t>() > static_cast<std::uint64_t>(max))
      return std::unexpected(error("expected an integer in range for key", key));
    number = value->get<std::int64_t>();
  } else if (value->is_number_float()) {
    const double d = value->get<double>();
    // 3.5 truncates to 3 and fails here. Infinity skips this test and gets the range error below.
    if (std::isfinite(d) && std::trunc(d) != d) return std::unexpected(error("expected an integer for key", key));
    // Written as a negated "inside the range" so that NaN, for which both comparisons are false,
    // is refused too. The range comes first because converting a double that does not fit into an
    // int64 is undefined.
    if (!(d >= static_cast<double>(min) && d <= static_cast<double>(max)) ||
        d != static_cast<double>(static_cast<std::int64_t>(d)))
      return std::unexpected(error("expected an integer in range for key", key));
    number = static_cast<std::int64_t>(d);
  } else {
    return std::unexpected(error("expected an integer for key", key));
  }
  // Signed integers meet their first range check here, for example -1 with a min of 0.
  if (number < min || number > max)
    return std::unexpected(error("expected an integer in range for key", key));
  return number;
}

std::expected<std::int64_t, Error> Args::integer(std::string_view key, std::int64_t min,
                                                           std::int64_t max) const {
  auto value = optional_integer(key, min, max);
  if (!value) return std::unexpected(value.error());
  if (!*value) return std::unexpected(error("missing required key", key));
  return **value;
}

std::expected<bool, Error> Args::flag(std::string_view key) const {
  auto value = optional_flag(key);
  if (!value) return std::unexpected(value.error());
  if (!*value) return std::unexpected(error("missing required key", key));
  return **value;
}

std::expected<std::optional<bool>, Error> Args::optional_flag(std::string_view key) const {
  const json* value = member(key);
  if (value == nullptr || value->is_null()) return std::nullopt;
  if (!value->is_boolean()) return std::unexpected(error("expected a boolean for key", key));
  return value->get<bool>();
}

std::expected<std::vector<std::string>, Error> Args::text_list(std::string_view key) const {
  const json* value = member(key);
  if (value == nullptr || value->is_null()) return std::unexpected(error("missing required key", key));
  const auto wrong = [&] { return std::unexpected(error("expected an array of strings for key", key)); };
  if (!value->is_array()) return wrong();
  std::vector<std::string> texts;
  texts.reserve(value->size());
  // One item of another type rejects the whole list. An empty array is valid and gives an empty
  // vector, unlike an absent key.
  for (const json& item : *value) {
    if (!item.is_string()) return wrong();
    texts.push_back(item.get<std::string>());
  }
  return texts;
}

}  // namespace velquor::bridge

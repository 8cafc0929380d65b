/*
 * Reads typed values out of a JSON argument object and turns each failure into an error that names
 * the operation and the key. Lookups go through member(), the optional_ readers check the type of
 * what it finds, and text() and integer() call those and then refuse an absent value. A key that
 * is missing and a key set to null come out the same.
 */
#include "desktop/op_args.hpp"

namespace velquor::desktop {

using nlohmann::json;

// Arguments that are not an object count as having no keys, so a required key is then reported as
// missing. The pointer leads into args_ and lasts no longer than it does.
const json* OpArgs::member(std::string_view key) const {
  if (!args_.is_object()) return nullptr;
  auto it = args_.find(key);
  return it == args_.end() ? nullptr : &*it;
}

// For "menu.insert" without its position this reads "invalid args for command menu.insert: missing
// required key position".
bridge::Error OpArgs::error(std::string_view why, std::string_view key) const {
  return bridge::Error{bridge::ErrorKind::BadArgument, "invalid args for command " +
                                                           std::string(operation_) + ": " +
                                                           std::string(why) + " " + std::string(key)};
}

std::expected<std::optional<std::string>, bridge::Error> OpArgs::optional_text(
    std::string_view key) const {
  const json* value = member(key);
  if (value == nullptr || value->is_null()) return std::nullopt;
  if (!value->is_string()) return std::unexpected(error("expected a string for key", key));
  return value->get<std::string>();
}

std::expected<std::string, bridge::Error> OpArgs::text(std::string_view key) const {
  auto value = optional_text(key);
  if (!value) return std::unexpected(value.error());
  if (!*value) return std::unexpected(error("missing required key", key));
  return std::move(**value);
}

std::expected<std::optional<std::int64_t>, bridge::Error> OpArgs::optional_integer(
    std::string_view key, std::int64_t min, std::int64_t max) const {
  const json* value = member(key);
  if (value == nullptr || value->is_null()) return std::nullopt;
  // JSON numbers from a page are doubles; 3.0 is an integer, 3.5 is not.
  std::int64_t number = 0;
  if (value->is_number_integer()) {
    // The library counts unsigned values as integers too, and one above the int64 range would turn
    // negative in the get below: 18446744073709551615 would become -1.
    if (value->is_number_unsigned() && value->get<std::uint64_t>() > static_cast<std::uint64_t>(max))
      return std::unexpected(error("expected an integer in range for key", key));
    number = value->get<std::int64_t>();
  } else if (value->is_number_float()) {
    const double d = value->get<double>();
    // The range test is negated so that NaN, which fails both comparisons, is refused. 3.5 is
    // refused because the cast gives 3.
    if (!(d >= static_cast<double>(min) && d <= static_cast<double>(max)) ||
        d != static_cast<double>(static_cast<std::int64_t>(d)))
      return std::unexpected(error("expected an integer in range for key", key));
    number = static_cast<std::int64_t>(d);
  } else {
    return std::unexpected(error("expected an integer for key", key));
  }
  if (number < min || number > max)
    return std::unexpected(error("expected an integer in range for key", key));
  return number;
}

std::expected<std::int64_t, bridge::Error> OpArgs::integer(std::string_view key, std::int64_t min,
                                                           std::int64_t max) const {
  auto value = optional_integer(key, min, max);
  if (!value) return std::unexpected(value.error());
  if (!*value) return std::unexpected(error("missing required key", key));
  return **value;
}

std::expected<std::optional<bool>, bridge::Error> OpArgs::optional_flag(std::string_view key) const {
  const json* value = member(key);
  if (value == nullptr || value->is_null()) return std::nullopt;
  if (!value->is_boolean()) return std::unexpected(error("expected a boolean for key", key));
  return value->get<bool>();
}

bridge::Error op_failure(std::string message) {
  return bridge::Error{bridge::ErrorKind::Failed, std::move(message)};
}

}  // namespace velquor::desktop

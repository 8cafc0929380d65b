/*
 * Runs the shell's commands and reacts to the two page events that open windows. dispatch() picks
 * a branch by name, and a branch that takes arguments decodes them all before it touches a target,
 * so a bad argument leaves nothing half done. The event functions parse their own JSON text and
 * end in the same Popouts calls as open_chart and open_panel, but have no answer in which to
 * report an error.
 */
#include "bridge/commands.hpp"

#include <array>
#include <expected>
#include <optional>

#include "desktop/alerts.hpp"
#include "windows/popout_pool.hpp"
#include "windows/popouts.hpp"

namespace velquor::bridge {

namespace {

using json = nlohmann::json;

// Decodes the listed keys in order; each must hold a JSON string.
template <std::size_t N>
std::expected<std::array<std::string_view, N>, Error> decode(
    std::string_view command, const json& args, const std::array<std::string_view, N>& keys) {
  // These views point into the strings held by args, so they are usable only while args lives
  // unchanged.
  std::array<std::string_view, N> values;
  for (std::size_t i = 0; i < N; ++i) {
    const json* value = nullptr;
    if (args.is_object()) {
      auto it = args.find(keys[i]);
      if (it != args.end()) value = &*it;
    }
    // A null value counts as present here and gets the type error. For mx_toast with a title but
    // body 5, the loop stops at the second key with "invalid args for command mx_toast: expected a
    // string for key body".
    if (value == nullptr || !value->is_string()) {
      const char* what = value == nullptr ? "missing required key " : "expected a string for key ";
      return std::unexpected(Error{ErrorKind::BadArgument,
                                   "invalid args for command " + std::string(command) + ": " +
                                       what + std::string(keys[i])});
    }
    values[i] = value->get_ref<const std::string&>();
  }
  return values;
}

std::optional<std::string> string_member(std::string_view payload_json, std::string_view key) {
  // With exceptions off, malformed text parses to a discarded value, which is not an object and so
  // takes the same exit as an array.
  const json payload = json::parse(payload_json, nullptr, /*allow_exceptions=*/false);
  if (!payload.is_object()) return std::nullopt;
  auto it = payload.find(key);
  if (it == payload.end() || !it->is_string()) return std::nullopt;
  // Returned as a copy because the parsed document ends with this function.
  return it->get<std::string>();
}

}  // namespace

Answer dispatch(std::string_view command, const json& args, CommandTargets& targets) {
  if (command == "mx_toast") {
    auto v = decode<3>(command, args, {"title", "body", "url"});
    if (!v) return std::unexpected(v.error());
    targets.alerts.show((*v)[0], (*v)[1], (*v)[2]);
    return nullptr;
  }
  if (command == "open_chart") {
    auto v = decode<1>(command, args, {"sym"});
    if (!v) return std::unexpected(v.error());
    targets.popouts.open_chart((*v)[0]);
    return nullptr;
  }
  if (command == "open_panel") {
    auto v = decode<1>(command, args, {"kind"});
    if (!v) return std::unexpected(v.error());
    targets.popouts.open_panel((*v)[0]);
    return nullptr;
  }
  // This command and close_charts never look at args, so no argument can make them fail.
  if (command == "list_charts") return json(targets.pool.chart_symbols());
  if (command == "close_charts") {
    targets.pool.close_charts();
    return nullptr;
  }
  return std::unexpected(
      Error{ErrorKind::UnknownCommand, "Command " + std::string(command) + " not found"});
}

void on_open_chart_event(std::string_view payload_json, windows::Popouts& popouts) {
  if (auto sym = string_member(payload_json, "sym")) popouts.open_chart(*sym);
}

void on_open_panel_event(std::string_view payload_json, windows::Popouts& popouts) {
  if (auto kind = string_member(payload_json, "kind")) popouts.open_panel(*kind);
}

}  // namespace velquor::bridge

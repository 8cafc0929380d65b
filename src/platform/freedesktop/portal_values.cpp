/*
 * Turns plain values into the texts and choices needed before talking to the desktop portal: a
 * trigger from a shortcut, an object path from a bus name and token, and a display kind from the
 * session's environment. The functions share no state and never call one another, so they can be
 * used in any order.
 */
#include "platform/freedesktop/portal_values.hpp"

namespace velquor::platform::freedesktop {

std::optional<std::string> preferred_trigger(const ports::Shortcut& shortcut) {
  std::string key;
  // The size test runs first, so reading index 3 stays in range; "KeyK" gives 'K' - 'A' + 'a',
  // which is "k".
  if (shortcut.code.size() == 4 && shortcut.code.starts_with("Key") && shortcut.code[3] >= 'A' &&
      shortcut.code[3] <= 'Z') {
    key = static_cast<char>(shortcut.code[3] - 'A' + 'a');
  } else if (shortcut.code.size() == 6 && shortcut.code.starts_with("Digit") &&
             shortcut.code[5] >= '0' && shortcut.code[5] <= '9') {
    key = shortcut.code[5];
  } else {
    return std::nullopt;
  }
  std::string trigger;
  const auto add = [&](ports::Modifier modifier, std::string_view name) {
    if (shortcut.modifiers.bits & static_cast<std::uint8_t>(modifier)) {
      trigger += name;
      trigger += '+';
    }
  };
  // The order of these calls fixes the order in the text: Shift and Control with "KeyK" give
  // "CTRL+SHIFT+k".
  add(ports::Modifier::Control, "CTRL");
  add(ports::Modifier::Alt, "ALT");
  add(ports::Modifier::Shift, "SHIFT");
  add(ports::Modifier::Super, "LOGO");
  return trigger + key;
}

std::string portal_object_path(std::string_view kind, std::string_view unique_name,
                               std::string_view token) {
  std::string sender;
  // For example, ":1.42" becomes "1_42".
  for (char c : unique_name.starts_with(':') ? unique_name.substr(1) : unique_name)
    sender += c == '.' ? '_' : c;
  std::string path = "/org/freedesktop/portal/desktop/";
  path += kind;
  path += '/';
  path += sender;
  path += '/';
  path += token;
  return path;
}

DisplayKind expected_display(const SessionEnvironment& environment) {
  const bool wayland_session =
      !environment.wayland_display.empty() || environment.session_type == "wayland";
  // GDK tries the backends GDK_BACKEND allows in its order ("*" meaning any,
  // with Wayland first); without it, Wayland first.
  std::string_view rest = environment.gdk_backend;
  if (rest.empty()) return wayland_session ? DisplayKind::Wayland : DisplayKind::X11;
  // Names that do not decide are skipped: "wayland,x11" outside a Wayland session passes over the
  // first and returns X11.
  while (!rest.empty()) {
    const auto comma = rest.find(',');
    const std::string_view name = rest.substr(0, comma);
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    if (name == "x11") return DisplayKind::X11;
    if ((name == "wayland" || name == "*") && wayland_session) return DisplayKind::Wayland;
  }
  return DisplayKind::X11;
}

}  // namespace velquor::platform::freedesktop

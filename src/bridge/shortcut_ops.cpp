// Global shortcuts: whether the shell holds one.
#include <cctype>

#include "bridge/kinds.hpp"
#include "bridge/operation_targets.hpp"
#include "desktop/shortcuts.hpp"

namespace velquor::bridge {
namespace {

// A text that cannot be parsed is an argument error, while a valid shortcut the shell does not
// hold answers false, as does a shell without a shortcuts port.
Answer is_registered(OperationCall& call) {
  auto text = call.arguments().text("shortcut");
  if (!text) return std::unexpected(text.error());
  auto shortcut = parse_shortcut(*text);
  if (!shortcut) return std::unexpected(bad_argument(call.name, "shortcut", "expected a shortcut for key"));
  // What the shell holds now, not what it asked for: on a desktop that binds
  // shortcuts on the shell's behalf, the user may have declined some.
  if (call.targets.shortcuts == nullptr) return false;
  // The parsed modifiers and code are passed on in normal form, so "ctrl+k" and "Control+KeyK" ask
  // about the same shortcut.
  return call.targets.shortcuts->holds(ports::Shortcut{shortcut->modifiers, shortcut->code});
}

constexpr Operation kShortcut[] = {{"shortcut.is_registered", &is_registered}};

}  // namespace

// Reads modifiers up to the last "+" and one key after it. "Ctrl+Shift+k" sets the Control bit,
// then the Shift bit, and ends with the code "KeyK". Spaces are not trimmed, so "Ctrl + K" is
// refused.
std::optional<ParsedShortcut> parse_shortcut(std::string_view text) {
  ParsedShortcut parsed;
  std::size_t start = 0;
  while (true) {
    const std::size_t plus = text.find('+', start);
    std::string part(text.substr(start, plus == std::string_view::npos ? std::string_view::npos : plus - start));
    const bool last = plus == std::string_view::npos;
    // Refuses the empty text, a leading or trailing "+" and a doubled one, as in "Ctrl++K".
    if (part.empty()) return std::nullopt;
    std::string lower;
    // The cast to unsigned char matters: std::tolower is undefined for negative values, which
    // bytes outside ASCII can be in a signed char.
    for (char c : part) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Modifier names ignore case, and each part before the last must be one, so "K+Ctrl" fails on
    // its first part.
    if (!last) {
      ports::Modifier m;
      if (lower == "control" || lower == "ctrl" || lower == "commandorcontrol" || lower == "cmdorctrl")
        m = ports::Modifier::Control;
      else if (lower == "alt" || lower == "option")
        m = ports::Modifier::Alt;
      else if (lower == "shift")
        m = ports::Modifier::Shift;
      else if (lower == "super" || lower == "meta" || lower == "command" || lower == "cmd")
        m = ports::Modifier::Super;
      else
        return std::nullopt;
      const auto bit = static_cast<std::uint8_t>(m);
      // Aliases share a bit, so "Ctrl+Control" is refused as a duplicate just like "Ctrl+Ctrl".
      if (parsed.modifiers.bits & bit) return std::nullopt;
      parsed.modifiers.bits |= bit;
      start = plus + 1;
      continue;
    }
    // The key: a letter or digit, or its physical code ("KeyK", "Digit1").
    if (part.size() == 1 && std::isalpha(static_cast<unsigned char>(part[0])))
      parsed.code = std::string("Key") + static_cast<char>(std::toupper(static_cast<unsigned char>(part[0])));
    else if (part.size() == 1 && std::isdigit(static_cast<unsigned char>(part[0])))
      parsed.code = std::string("Digit") + part[0];
    else if ((part.size() == 4 && part.starts_with("Key") && std::isupper(static_cast<unsigned char>(part[3]))) ||
             (part.size() == 6 && part.starts_with("Digit") && std::isdigit(static_cast<unsigned char>(part[5]))))
      parsed.code = part;
    else
      return std::nullopt;
    // Modifiers are not required: "k" alone parses to "KeyK" with no bits set. Physical codes are
    // matched with their case, so "keyk" does not get here.
    return parsed;
  }
}

// Built once, on the first call; the table above must be extended for a new shortcut operation to
// be found.
const Kind& shortcut_kind() {
  static const Kind kind{"shortcut", "allow-global-shortcuts", kShortcut};
  return kind;
}

}  // namespace velquor::bridge

#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ports/notifier.hpp"
#include "ports/page_notifier.hpp"

namespace velquor::platform::win32 {

// The toast document for the system's toast service: the generic template
// with the title and the body as its two text lines, the duration as given,
// and nothing else (no image, sound, scenario or actions). The texts are
// escaped, so a page's text can never add elements or attributes.
std::string toast_xml(const ports::Toast& toast);

std::string escape_xml(std::string_view text);

// The system shows at most five buttons on a toast and refuses one with more.
inline constexpr std::size_t kMaxToastButtons = 5;

// A page's notification as a toast: title and body as the two text lines,
// one button per label (at most kMaxToastButtons), and how it asks for
// attention. Urgency Critical makes a long toast of the "urgent" scenario
// (shown through do-not-disturb where the user allows it, on the systems
// that know the scenario); Low and Normal are the system's default toast.
// Silent toasts carry a silent audio element.
struct PageToast {
  std::string sender_id;  // the application identifier
  std::string title;
  std::string body;
  std::vector<std::string> buttons;
  ports::NoteUrgency urgency = ports::NoteUrgency::Normal;
  bool silent = false;
};

// The document of a page's toast. Every text is escaped. The activation
// arguments are ours alone, never a page's text: the toast's own click
// carries "body" and button i carries "button:i"; page_toast_activation()
// reads them back.
std::string page_toast_xml(const PageToast& toast);

// What an activation of a page's toast with `buttons` buttons names: the
// toast itself (nullopt inside) or one of its buttons. Nothing for any
// other arguments, a button out of range included.
struct PageToastActivation {
  std::optional<std::size_t> button;
};
std::optional<PageToastActivation> page_toast_activation(std::string_view arguments, std::size_t buttons);

}  // namespace velquor::platform::win32

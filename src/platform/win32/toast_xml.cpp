/*
 * Builds toast documents as strings and decodes the activation arguments that page toasts carry.
 * Both builders join fixed markup with texts passed through escape_xml(). page_toast_xml() also
 * writes the arguments that page_toast_activation() later parses; the two share the constants
 * below and must change together.
 */
#include "platform/win32/toast_xml.hpp"

#include <algorithm>
#include <charconv>

namespace velquor::platform::win32 {
namespace {

constexpr std::string_view kBodyArgument = "body";
constexpr std::string_view kButtonArgument = "button:";

}  // namespace

std::string escape_xml(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // A single pass over the input, so the "&" of an entity just written is never escaped again.
  // Bytes of 0x80 and above pass unchanged, which keeps UTF-8 sequences whole.
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default:
        // Control characters other than tab and line breaks are not
        // allowed in an XML document at all; they are left out.
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r') break;
        out += c;
    }
  }
  return out;
}

std::string toast_xml(const ports::Toast& toast) {
  std::string xml = "<toast duration=\"";
  xml += toast.duration == ports::ToastDuration::Long ? "long" : "short";
  xml += "\"><visual><binding template=\"ToastGeneric\"><text>";
  xml += escape_xml(toast.title);
  xml += "</text><text>";
  xml += escape_xml(toast.body);
  xml += "</text></binding></visual></toast>";
  return xml;
}

std::string page_toast_xml(const PageToast& toast) {
  std::string xml = "<toast launch=\"";
  xml += kBodyArgument;
  xml += '"';
  // The start tag is still open here; the ">" that closes it comes with the next piece.
  if (toast.urgency == ports::NoteUrgency::Critical) xml += " duration=\"long\" scenario=\"urgent\"";
  xml += "><visual><binding template=\"ToastGeneric\"><text>";
  xml += escape_xml(toast.title);
  xml += "</text><text>";
  xml += escape_xml(toast.body);
  xml += "</text></binding></visual>";
  // Surplus labels are dropped from the end: seven labels give button:0 to button:4.
  const std::size_t buttons = std::min(toast.buttons.size(), kMaxToastButtons);
  if (buttons > 0) {
    xml += "<actions>";
    for (std::size_t i = 0; i < buttons; ++i) {
      xml += "<action content=\"";
      xml += escape_xml(toast.buttons[i]);
      xml += "\" arguments=\"";
      xml += kButtonArgument;
      xml += std::to_string(i);
      xml += "\"/>";
    }
    xml += "</actions>";
  }
  if (toast.silent) xml += "<audio silent=\"true\"/>";
  xml += "</toast>";
  return xml;
}

// With three buttons, "button:2" yields index 2, while "button:3", "button:02" and "button:" yield
// nothing.
std::optional<PageToastActivation> page_toast_activation(std::string_view arguments, std::size_t buttons) {
  if (arguments == kBodyArgument) return PageToastActivation{};
  if (!arguments.starts_with(kButtonArgument)) return std::nullopt;
  const std::string_view number = arguments.substr(kButtonArgument.size());
  // Exactly the digits we wrote: no sign, no leading zero, nothing after.
  if (number.empty() || (number.size() > 1 && number.front() == '0')) return std::nullopt;
  std::size_t index = 0;
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), index);
  // from_chars stops at the first non-digit without an error, so "1x" is caught only by comparing
  // end; a number too large for size_t sets error.
  if (error != std::errc() || end != number.data() + number.size() || index >= buttons) return std::nullopt;
  return PageToastActivation{index};
}

}  // namespace velquor::platform::win32

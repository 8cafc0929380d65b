#include "platform/win32/toast_xml.hpp"

namespace velquor::platform::win32 {

std::string escape_xml(std::string_view text) {
  std::string out;
  out.reserve(text.size());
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

}  // namespace velquor::platform::win32

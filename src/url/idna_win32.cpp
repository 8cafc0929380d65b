// One label through the system's IdnToAscii (normaliz.dll).
//
// Flags: none. IDN_ALLOW_UNASSIGNED stays off because UTS #46 rejects
// unassigned code points; IDN_USE_STD3_ASCII_RULES stays off because the URL
// Standard sets UseSTD3ASCIIRules to false; IDN_RAW_PUNYCODE stays off so
// that A-labels are decoded and checked.
//
// IdnToAscii implements IDNA2008 with the UTS #46 mapping, non-transitional
// (so "ß" stays "ß" and becomes "xn--zca"). It differs from the URL
// Standard's options where it applies IDNA2008 checks the URL Standard turns
// off: hyphens in the third and fourth position or at a label's ends, and
// DNS lengths (a label above 63 octets fails). Its Unicode version is the
// system's, so a code point assigned after it is refused.

#include <climits>
#include <string>

#include "platform/win32_handle.hpp"
#include "url/idna_label.hpp"

namespace velquor::url::detail {

namespace {

// UTF-8 to UTF-16; nullopt on ill-formed input, which no IDNA processing
// accepts either.
std::optional<std::wstring> widen(const std::string& utf8) {
  if (utf8.size() > INT_MAX) return std::nullopt;
  const int size = static_cast<int>(utf8.size());
  const int length = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, nullptr, 0);
  if (length <= 0) return std::nullopt;
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  if (::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, wide.data(), length) != length)
    return std::nullopt;
  return wide;
}

}  // namespace

std::optional<std::string> label_to_ascii(const std::string& label) {
  const auto wide = widen(label);
  if (!wide) return std::nullopt;
  const int in_length = static_cast<int>(wide->size());
  const int length = ::IdnToAscii(0, wide->data(), in_length, nullptr, 0);
  if (length <= 0) return std::nullopt;
  std::wstring ascii(static_cast<std::size_t>(length), L'\0');
  if (::IdnToAscii(0, wide->data(), in_length, ascii.data(), length) != length) return std::nullopt;

  std::string result;
  result.reserve(ascii.size());
  for (const wchar_t c : ascii) {
    if (c == L'\0' || c >= 0x80) return std::nullopt;
    result.push_back(static_cast<char>(c));
  }
  return result;
}

}  // namespace velquor::url::detail

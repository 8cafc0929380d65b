// One label through the system's IdnToAscii (normaliz.dll).
//
// Flags: none. IDN_ALLOW_UNASSIGNED stays off because UTS #46 rejects
// unassigned code points; IDN_USE_STD3_ASCII_RULES stays off because the URL
// Standard sets UseSTD3ASCIIRules to false; IDN_RAW_PUNYCODE stays off so
// that the system maps and checks what it converts.
//
// An A-label ("xn--...") is decoded with IdnToUnicode and encoded again, and
// must come back unchanged: that is UTS #46's check that the Punycode
// decodes and that the label it stands for is valid, which IdnToAscii alone
// does not do on every system.
//
// Where this differs from libidn2 and from the URL Standard's options:
// - Windows 8 and later implement IDNA2008 with the UTS #46 mapping,
//   non-transitional; Wine 8 maps transitionally (IDNA2003), so "faß"
//   becomes "fass" there and the deviation characters' A-labels fail.
// - The system applies checks the URL Standard turns off where its IDNA2008
//   rules require them (for instance DNS lengths), and its own Unicode
//   version.

#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <climits>
#include <string>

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

// Runs IdnToAscii or IdnToUnicode, which share one signature; nullopt when
// the system refuses the input.
using IdnFunction = int(WINAPI*)(DWORD, LPCWSTR, int, LPWSTR, int);

std::optional<std::wstring> convert(IdnFunction function, const std::wstring& input) {
  if (input.empty() || input.size() > INT_MAX) return std::nullopt;
  const int in_length = static_cast<int>(input.size());
  const int length = function(0, input.data(), in_length, nullptr, 0);
  if (length <= 0) return std::nullopt;
  std::wstring output(static_cast<std::size_t>(length), L'\0');
  if (function(0, input.data(), in_length, output.data(), length) != length) return std::nullopt;
  return output;
}

bool same_ignoring_ascii_case(const std::wstring& a, const std::wstring& b) {
  if (a.size() != b.size()) return false;
  const auto lower = [](wchar_t c) { return c >= L'A' && c <= L'Z' ? c - L'A' + L'a' : c; };
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

}  // namespace

std::optional<std::string> label_to_ascii(const std::string& label) {
  const auto wide = widen(label);
  if (!wide) return std::nullopt;
  const auto ascii = convert(&::IdnToAscii, *wide);
  if (!ascii) return std::nullopt;

  const bool a_label = wide->size() >= 4 && same_ignoring_ascii_case(wide->substr(0, 4), L"xn--");
  if (a_label) {
    const auto unicode = convert(&::IdnToUnicode, *wide);
    if (!unicode) return std::nullopt;
    const auto again = convert(&::IdnToAscii, *unicode);
    if (!again || !same_ignoring_ascii_case(*again, *wide)) return std::nullopt;
  }

  std::string result;
  result.reserve(ascii->size());
  for (const wchar_t c : *ascii) {
    if (c == L'\0' || c >= 0x80) return std::nullopt;
    result.push_back(static_cast<char>(c));
  }
  return result;
}

}  // namespace velquor::url::detail

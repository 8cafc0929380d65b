/*
 * Converts text between UTF-8 and UTF-16 with two system calls each way, the first to measure and
 * the second to fill, and copies UTF-16 into fixed fields of system structures. Lengths are passed
 * along, so the input needs no terminating zero.
 */
#include "platform/win32/wide_text.hpp"

#include "platform/win32/unique_handle.hpp"

namespace velquor::platform::win32 {

std::wstring to_wide(std::string_view text) {
  // The system call treats a length of zero as an error, so empty text never reaches it.
  if (text.empty()) return {};
  // Without MB_ERR_INVALID_CHARS the system replaces bad sequences.
  const int length =
      ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                        length);
  return wide;
}

std::string to_utf8(std::wstring_view text) {
  if (text.empty()) return {};
  const int length = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                           nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<std::size_t>(length), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), narrow.data(),
                        length, nullptr, nullptr);
  return narrow;
}

void copy_truncated(std::wstring_view text, wchar_t* field, std::size_t capacity) {
  // Without this, capacity - 1 would wrap round to a huge length.
  if (capacity == 0) return;
  std::size_t length = std::min(text.size(), capacity - 1);
  // A high surrogate left without its partner would show as a broken glyph.
  if (length > 0 && length < text.size() && text[length - 1] >= 0xD800 && text[length - 1] <= 0xDBFF)
    --length;
  text.copy(field, length);
  // With capacity 4 and five units whose third is a high surrogate, length goes from 3 to 2 and
  // the zero lands in field[2].
  field[length] = L'\0';
}

}  // namespace velquor::platform::win32

#pragma once

#include <string>
#include <string_view>

namespace velquor::platform::win32 {

// UTF-8 (the core's texts) to UTF-16 (the system's) and back. Ill-formed
// input is not an error: each bad sequence becomes U+FFFD, so a text from a
// page can never make a call fail or be cut short.
std::wstring to_wide(std::string_view text);
std::string to_utf8(std::wstring_view text);

// Copies `text` into a fixed field of `capacity` characters, the last kept
// for the terminating zero. A cut never splits a surrogate pair.
void copy_truncated(std::wstring_view text, wchar_t* field, std::size_t capacity);

}  // namespace velquor::platform::win32

#pragma once

#include <string>
#include <string_view>

namespace velquor::windows {

// Reduces a text to a canonical symbol: keeps ASCII letters, digits, '-',
// '.' and '=' in order, drops everything else (non-ASCII bytes included) and
// upper-cases the letters. An empty result means "no symbol".
std::string normalize_sym(std::string_view text);

}  // namespace velquor::windows

/*
 * Filters a text byte by byte into an upper-case ASCII symbol, so " ab.c!" becomes "AB.C" and "$$"
 * becomes empty.
 */
#include "windows/normalize_sym.hpp"

namespace velquor::windows {

std::string normalize_sym(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c >= 'a' && c <= 'z') {
      out += static_cast<char>(c - 'a' + 'A');
    } else if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
               c == '=') {
      out += c;
    }
  }
  return out;
}

}  // namespace velquor::windows

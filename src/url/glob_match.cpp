// Window-label globs: '*' matches any run of bytes, all else matches itself.

#include "url/url_pattern.hpp"

namespace velquor::url {

bool glob_match(std::string_view pattern, std::string_view text) {
  // Greedy matching with a single backtrack point (the last '*') is exact
  // for this syntax and runs in O(pattern * text) at worst.
  std::size_t p = 0;
  std::size_t t = 0;
  std::size_t star = std::string_view::npos;
  std::size_t star_text = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      star_text = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = ++star_text;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace velquor::url

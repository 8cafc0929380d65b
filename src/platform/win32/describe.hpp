#pragma once

#include <sstream>
#include <string>
#include <string_view>

namespace velquor::platform::win32 {

// Fills each "{}" of `pattern` with the next argument, for the error
// descriptions of this folder (the compiler's library has no std::format).
template <typename... Args>
std::string describe(std::string_view pattern, const Args&... args) {
  std::ostringstream out;
  auto put = [&](const auto& arg) {
    const auto at = pattern.find("{}");
    out << pattern.substr(0, at);
    if (at == std::string_view::npos) {
      pattern = {};
      return;
    }
    out << arg;
    pattern.remove_prefix(at + 2);
  };
  (put(args), ...);
  out << pattern;
  return out.str();
}

}  // namespace velquor::platform::win32

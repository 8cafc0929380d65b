#include "base/diagnostics.hpp"

#include <cstdio>
#include <string>

namespace velquor::base {

void write_error_line(std::string_view line) noexcept {
  try {
    std::string text(line);
    text += '\n';
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
  } catch (...) {
    // Out of memory while composing a diagnostic: nothing better to do.
  }
}

void diagnose(std::string_view message) noexcept {
  try {
    std::string line("velquor: ");
    line += message;
    write_error_line(line);
  } catch (...) {
  }
}

}  // namespace velquor::base

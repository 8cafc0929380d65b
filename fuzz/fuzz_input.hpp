/*
 * Cuts raw input bytes into views of the same buffer, which must outlive them.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace velquor::fuzz {

// Splits a fuzzer's input into fields at a separator byte.
inline std::vector<std::string_view> fields(const std::uint8_t* data, std::size_t size, char separator,
                                            std::size_t max_fields = 64) {
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  std::vector<std::string_view> out;
  // The last field takes the rest, separators included: with a limit of 2, a:b:c split at ':'
  // gives a and b:c.
  while (out.size() + 1 < max_fields) {
    const auto at = rest.find(separator);
    if (at == std::string_view::npos) break;
    out.push_back(rest.substr(0, at));
    rest.remove_prefix(at + 1);
  }
  out.push_back(rest);
  return out;
}

}  // namespace velquor::fuzz

// One label through libidn2's UTS #46 non-transitional processing.

#include <idn2.h>

#include <cstdint>
#include <memory>

#include "url/idna_label.hpp"

namespace velquor::url::detail {

// Hands the NUL-terminated label to libidn2 and copies the ASCII form it allocates into a
// std::string, turning a library error into nullopt.
std::optional<std::string> label_to_ascii(const std::string& label) {
  char* output = nullptr;
  const int rc = idn2_lookup_u8(reinterpret_cast<const std::uint8_t*>(label.c_str()),
                                reinterpret_cast<std::uint8_t**>(&output),
                                IDN2_NONTRANSITIONAL | IDN2_NFC_INPUT);
  // Owns the buffer before the checks, so both return paths free it.
  std::unique_ptr<char, decltype(&idn2_free)> owner(output, &idn2_free);
  if (rc != IDN2_OK || output == nullptr) return std::nullopt;
  return std::string(output);
}

}  // namespace velquor::url::detail

#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velquor::desktop {

// Standard base64 (RFC 4648, with padding), the form a page's btoa() gives
// and atob() reads: pixels and encoded images travel as JSON text this way.
std::string base64_encode(std::span<const std::uint8_t> bytes);
// Nothing for text that is not padded standard base64. ASCII whitespace is
// not accepted either: a page sends exactly what btoa() made.
std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text);

}  // namespace velquor::desktop

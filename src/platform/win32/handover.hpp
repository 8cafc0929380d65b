#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace velquor::platform::win32 {

// What a later launch hands to the running instance: its whole argument
// list, program path first, and its working directory, all UTF-8.
struct Handover {
  std::vector<std::string> argv;
  std::string cwd;
  bool operator==(const Handover&) const = default;
};

// Marks the shell's own WM_COPYDATA among anything else a program may send
// to the window ("VQH1").
inline constexpr std::uintptr_t kHandoverTag = 0x31485156;
// A command line holds at most 32,767 UTF-16 units; with the directory and
// UTF-8's longer forms a real handover stays far below this.
inline constexpr std::size_t kMaxHandoverBytes = 1 << 20;

// The wire form: a count of texts, then each text as its byte length and
// its bytes, lengths and count as 32-bit little-endian; the directory is the
// first text. Read back only when every length fits the buffer exactly.
std::vector<std::byte> encode_handover(const Handover& handover);
std::optional<Handover> decode_handover(std::span<const std::byte> bytes);

}  // namespace velquor::platform::win32

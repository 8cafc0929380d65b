/*
 * Turns a Handover into a flat byte buffer and back. Encoding appends length-prefixed texts;
 * decoding walks the buffer with a bounds-checked Reader and gives nullopt at the first mismatch,
 * never a partial result. Both directions must keep the same order of fields.
 */
#include "platform/win32/handover.hpp"

namespace velquor::platform::win32 {
namespace {

// Writes the lowest byte first whatever the machine's own order: 0x0102 becomes 02 01 00 00.
void put_u32(std::vector<std::byte>& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(std::byte((value >> shift) & 0xFF));
}

void put_text(std::vector<std::byte>& out, const std::string& text) {
  put_u32(out, static_cast<std::uint32_t>(text.size()));
  for (const char c : text) out.push_back(std::byte(static_cast<unsigned char>(c)));
}

// Keeps at_ within the size of bytes_, so the subtractions for the remaining length cannot wrap.
// It only views the bytes, which must outlive it.
class Reader {
 public:
  explicit Reader(std::span<const std::byte> bytes) : bytes_(bytes) {}

  std::optional<std::uint32_t> u32() {
    if (bytes_.size() - at_ < 4) return std::nullopt;
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value |= std::to_integer<std::uint32_t>(bytes_[at_ + i]) << (8 * i);
    at_ += 4;
    return value;
  }
  std::optional<std::string> text() {
    const auto length = u32();
    // The length is already consumed when the bytes prove too short, so a reader that failed must
    // not be read further.
    if (!length || bytes_.size() - at_ < *length) return std::nullopt;
    std::string value(reinterpret_cast<const char*>(bytes_.data() + at_), *length);
    at_ += *length;
    return value;
  }
  bool at_end() const { return at_ == bytes_.size(); }
  std::size_t left() const { return bytes_.size() - at_; }

 private:
  std::span<const std::byte> bytes_;
  std::size_t at_ = 0;
};

}  // namespace

std::vector<std::byte> encode_handover(const Handover& handover) {
  std::vector<std::byte> out;
  // The extra one is the directory: two arguments give a count of 3.
  put_u32(out, static_cast<std::uint32_t>(handover.argv.size() + 1));
  put_text(out, handover.cwd);
  for (const auto& argument : handover.argv) put_text(out, argument);
  return out;
}

std::optional<Handover> decode_handover(std::span<const std::byte> bytes) {
  if (bytes.size() > kMaxHandoverBytes) return std::nullopt;
  Reader reader(bytes);
  // The smallest valid buffer is 8 bytes, an empty directory alone: the count is 1 and 4 bytes are
  // left, so 4 / 4 = 1 just admits it.
  const auto count = reader.u32();
  // Every text takes at least its four length bytes: a count beyond that is
  // a lie, and is refused before anything is reserved for it.
  if (!count || *count == 0 || *count > reader.left() / 4) return std::nullopt;
  Handover handover;
  auto cwd = reader.text();
  if (!cwd) return std::nullopt;
  handover.cwd = std::move(*cwd);
  // Starts at 1 because the directory was the first text; a count of 1 leaves argv empty.
  for (std::uint32_t i = 1; i < *count; ++i) {
    auto argument = reader.text();
    if (!argument) return std::nullopt;
    handover.argv.push_back(std::move(*argument));
  }
  if (!reader.at_end()) return std::nullopt;
  return handover;
}

}  // namespace velquor::platform::win32

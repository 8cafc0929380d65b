// The pages' decoder where no Brotli library exists (the Windows build).
//
// There the pages are stored as Brotli streams made only of uncompressed
// meta-blocks (embed_pages_stored.cmake writes them), which any Brotli
// decoder reads. This decoder reads exactly that subset of RFC 7932 and
// refuses everything else, so corrupt data is still an error and never a
// crash.

#include <cstdint>
#include <optional>

#include "pages/local_pages.hpp"

namespace velquor::pages {

namespace {

// Reads bits least significant first, as Brotli packs them.
class BitReader {
 public:
  explicit BitReader(std::string_view bytes) : bytes_(bytes) {}

  // The next count bits (count <= 24); nullopt past the end of the input.
  std::optional<std::uint32_t> bits(int count) {
    std::uint32_t value = 0;
    for (int i = 0; i < count; ++i, ++position_) {
      const std::size_t byte = position_ / 8;
      if (byte >= bytes_.size()) return std::nullopt;
      const auto bit = (static_cast<unsigned char>(bytes_[byte]) >> (position_ % 8)) & 1u;
      value |= static_cast<std::uint32_t>(bit) << i;
    }
    return value;
  }

  // Moves to the next byte boundary; the format requires the skipped bits
  // to be zero.
  bool skip_zero_padding() {
    while (position_ % 8 != 0) {
      const auto bit = bits(1);
      if (!bit || *bit != 0) return false;
    }
    return true;
  }

  // The next length whole bytes; the reader is on a byte boundary.
  std::optional<std::string_view> bytes(std::size_t length) {
    const std::size_t start = position_ / 8;
    if (bytes_.size() - start < length) return std::nullopt;
    position_ += length * 8;
    return bytes_.substr(start, length);
  }

  bool at_end() const { return position_ / 8 >= bytes_.size(); }

 private:
  std::string_view bytes_;
  std::size_t position_ = 0;  // in bits
};

std::unexpected<std::string> corrupt() {
  return std::unexpected<std::string>("stored page is corrupt");
}

std::unexpected<std::string> unsupported() {
  return std::unexpected<std::string>(
      "stored page is compressed; this build reads only uncompressed Brotli");
}

}  // namespace

std::expected<std::string, std::string> decompress(std::string_view compressed) {
  BitReader in(compressed);

  // The window size: 1, 4 or 7 bits. It bounds back-references only, so an
  // uncompressed stream needs its encoding checked and nothing else.
  const auto short_window = in.bits(1);
  if (!short_window) return corrupt();
  if (*short_window == 1) {
    const auto large = in.bits(3);
    if (!large) return corrupt();
    if (*large == 0) {
      const auto small = in.bits(3);
      if (!small || *small == 1) return corrupt();  // 1 is reserved
    }
  }

  std::string out;
  for (;;) {
    const auto is_last = in.bits(1);
    if (!is_last) return corrupt();
    if (*is_last == 1) {
      const auto is_last_empty = in.bits(1);
      if (!is_last_empty) return corrupt();
      // A last meta-block with data is always compressed.
      if (*is_last_empty == 0) return unsupported();
      // The stream ends on a byte boundary with nothing after it.
      if (!in.skip_zero_padding() || !in.at_end()) return corrupt();
      return out;
    }

    const auto nibbles_code = in.bits(2);
    if (!nibbles_code) return corrupt();
    if (*nibbles_code == 3) return unsupported();  // a metadata block
    const int nibbles = 4 + static_cast<int>(*nibbles_code);
    const auto length_minus_one = in.bits(4 * nibbles);
    if (!length_minus_one) return corrupt();
    // More than four nibbles must not end in a zero nibble.
    if (nibbles > 4 && (*length_minus_one >> (4 * (nibbles - 1))) == 0) return corrupt();

    const auto is_uncompressed = in.bits(1);
    if (!is_uncompressed) return corrupt();
    if (*is_uncompressed == 0) return unsupported();
    if (!in.skip_zero_padding()) return corrupt();
    const auto data = in.bytes(static_cast<std::size_t>(*length_minus_one) + 1);
    if (!data) return corrupt();
    out.append(*data);
  }
}

}  // namespace velquor::pages

/*
 * Encodes square RGBA images as PNG files and packs finished PNGs into one ICO file, all in
 * memory. encode_png puts a filter byte before each row, deflates the rows as one zlib stream and
 * wraps the result in chunks; encode_ico writes a directory of sizes and offsets, then the
 * pictures themselves. The small put helpers append numbers in the byte order each format needs,
 * big-endian for PNG and little-endian for ICO. Errors come back as text in the expected result.
 */
#include "png_file.hpp"

#include <zlib.h>

#include <array>
#include <cstddef>

namespace velquor::packaging {

namespace {

// Highest byte first: 512 becomes 00 00 02 00.
void put_u32_be(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

void put_u16_le(std::vector<std::uint8_t>& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void put_u32_le(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// A chunk: length, type, data, and the CRC of type and data.
void put_chunk(std::vector<std::uint8_t>& out, const char (&type)[5],
               std::span<const std::uint8_t> data) {
  put_u32_be(out, static_cast<std::uint32_t>(data.size()));
  // Marks where the checksum starts, since it leaves out the length just written.
  const std::size_t type_at = out.size();
  // The array's fifth element is the literal's terminating zero, which must not reach the file.
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  const uLong crc = crc32(0L, &out[type_at], static_cast<uInt>(4 + data.size()));
  put_u32_be(out, static_cast<std::uint32_t>(crc));
}

}  // namespace

std::expected<std::vector<std::uint8_t>, std::string> encode_png(const Image& image) {
  const auto side = static_cast<std::size_t>(image.size);
  // The row copies below rely on this exact length: a side of 16 needs 16 * 16 * 4 = 1024 bytes.
  if (image.size <= 0 || image.rgba.size() != side * side * 4) {
    return std::unexpected("image buffer does not match its size");
  }
  // Every row starts with filter type 0 (none).
  std::vector<std::uint8_t> raw;
  raw.reserve(side * (side * 4 + 1));
  for (std::size_t y = 0; y < side; ++y) {
    raw.push_back(0);
    const auto row = image.rgba.begin() + static_cast<std::ptrdiff_t>(y * side * 4);
    raw.insert(raw.end(), row, row + static_cast<std::ptrdiff_t>(side * 4));
  }
  // Room for the worst case. compress2 then replaces packed_size with the length it really used,
  // and the buffer is cut to that.
  uLongf packed_size = compressBound(static_cast<uLong>(raw.size()));
  std::vector<std::uint8_t> packed(packed_size);
  if (compress2(packed.data(), &packed_size, raw.data(), static_cast<uLong>(raw.size()),
                Z_BEST_COMPRESSION) != Z_OK) {
    return std::unexpected("zlib could not compress the image");
  }
  packed.resize(packed_size);

  std::vector<std::uint8_t> header;
  put_u32_be(header, static_cast<std::uint32_t>(image.size));
  put_u32_be(header, static_cast<std::uint32_t>(image.size));
  header.insert(header.end(), {8, 6, 0, 0, 0});  // depth, RGBA, deflate, adaptive, no interlace

  std::vector<std::uint8_t> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  put_chunk(png, "IHDR", header);
  put_chunk(png, "IDAT", packed);
  put_chunk(png, "IEND", {});
  return png;
}

std::expected<std::vector<std::uint8_t>, std::string> encode_ico(std::span<const IcoEntry> entries) {
  constexpr std::size_t kHeader = 6;
  constexpr std::size_t kEntry = 16;
  std::vector<std::uint8_t> ico;
  put_u16_le(ico, 0);  // reserved
  put_u16_le(ico, 1);  // an icon, not a cursor
  put_u16_le(ico, static_cast<std::uint16_t>(entries.size()));
  // Pictures start right after the directory: with five entries the first one lies at 6 + 16 * 5 =
  // 86.
  std::size_t offset = kHeader + kEntry * entries.size();
  for (const IcoEntry& entry : entries) {
    if (entry.size < 1 || entry.size > 256) return std::unexpected("ICO sizes run from 1 to 256");
    // A size of 256 is written as 0, which the one-byte field reads as 256.
    const auto side = static_cast<std::uint8_t>(entry.size == 256 ? 0 : entry.size);
    ico.insert(ico.end(), {side, side, 0, 0});  // width, height, no palette, reserved
    put_u16_le(ico, 1);                         // colour planes
    put_u16_le(ico, 32);                        // bits per pixel
    put_u32_le(ico, static_cast<std::uint32_t>(entry.png.size()));
    put_u32_le(ico, static_cast<std::uint32_t>(offset));
    offset += entry.png.size();
  }
  // Must follow the order of the directory loop, because each offset there is the sum of the
  // lengths before it.
  for (const IcoEntry& entry : entries) ico.insert(ico.end(), entry.png.begin(), entry.png.end());
  return ico;
}

}  // namespace velquor::packaging

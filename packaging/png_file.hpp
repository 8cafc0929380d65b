#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace velquor::packaging {

// An 8-bit RGBA image, rows top to bottom, no padding.
struct Image {
  int size = 0;  // width and height: every icon is square
  std::vector<std::uint8_t> rgba;
};

// The bytes of a PNG file (colour type 6, 8 bits, no interlace) holding the
// image. Fails when the pixel buffer does not match the size or zlib fails.
std::expected<std::vector<std::uint8_t>, std::string> encode_png(const Image& image);

// An ICO file whose entries are the given PNG files, each with its square
// size, in the given order. Sizes run from 1 to 256.
struct IcoEntry {
  int size = 0;
  std::vector<std::uint8_t> png;
};
std::expected<std::vector<std::uint8_t>, std::string> encode_ico(std::span<const IcoEntry> entries);

}  // namespace velquor::packaging

#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include "ports/rgba_image.hpp"

namespace velquor::ports {

// The bounds on pages' images: what a decoder may take on, and what one page
// may hold.
struct ImageLimits {
  std::size_t max_encoded_bytes = 6 * 1024 * 1024;
  int max_side = 4096;
  std::size_t max_pixels = 4 * 1024 * 1024;  // 16 MiB of RGBA
  // Per page: a page that makes images without closing them is refused
  // more, rather than growing the shell without end.
  std::size_t max_images_per_page = 64;
  std::size_t max_bytes_per_page = 64 * 1024 * 1024;
};

// Decodes PNG and JPEG. Must refuse, without decoding the pixels, an image
// whose header declares more than `max_side` or `max_pixels`.
class ImageDecoder {
 public:
  virtual ~ImageDecoder() = default;
  virtual std::expected<RgbaImage, std::string> decode(std::span<const std::uint8_t> bytes,
                                                       const ImageLimits& limits) = 0;
};

}  // namespace velquor::ports

#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "ports/image_decoder.hpp"

namespace velquor::platform::win32 {

// The size an image's header declares, read before any decoder sees the
// bytes.
struct DeclaredSize {
  int width = 0;
  int height = 0;
  bool operator==(const DeclaredSize&) const = default;
};

enum class ImageFormat { Png, Jpeg };

// The format told by the signature: PNG or JPEG, nothing else.
std::optional<ImageFormat> image_format(std::span<const std::uint8_t> bytes);

// The width and height in a PNG's IHDR or a JPEG's first frame header;
// nothing when the header is not there or not whole.
std::optional<DeclaredSize> declared_size(ImageFormat format, std::span<const std::uint8_t> bytes);

// PNG and JPEG through the system's imaging component (WIC), one decoder
// per format, so no other codec ever sees what a page sends. The declared
// size is read from the header by declared_size() and checked before WIC is
// given the bytes: the decoders of some WIC implementations (Wine's)
// allocate and decode the whole image as they are opened, so a small file
// declaring a huge image must be refused before that. WIC's own frame size
// must then agree with it. The result is straight (not premultiplied) RGBA,
// rows top to bottom.
//
// Threads: any. The call joins the calling thread to COM for its length
// when it is not already (the main thread is a single-threaded apartment).
class WicImageDecoder final : public ports::ImageDecoder {
 public:
  std::expected<ports::RgbaImage, std::string> decode(std::span<const std::uint8_t> bytes,
                                                        const ports::ImageLimits& limits) override;
};

}  // namespace velquor::platform::win32

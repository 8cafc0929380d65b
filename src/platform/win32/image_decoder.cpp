#include "platform/win32/image_decoder.hpp"
#include "platform/win32/wic_ids.hpp"

#include <windows.h>
#include <wincodec.h>

#include <cstring>

#include "platform/win32/com_objects.hpp"

namespace velquor::platform::win32 {
namespace {

using namespace wic;

constexpr std::uint8_t kPngSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
constexpr std::uint8_t kJpegSignature[] = {0xff, 0xd8, 0xff};

std::uint32_t big_endian(std::span<const std::uint8_t> bytes, std::size_t at, std::size_t width) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < width; ++i) value = (value << 8) | bytes[at + i];
  return value;
}

std::optional<DeclaredSize> sized(std::uint32_t width, std::uint32_t height) {
  // Beyond int, a size is as good as infinite: it is refused as too large.
  constexpr std::uint32_t kMost = 0x7fffffff;
  return DeclaredSize{static_cast<int>(width > kMost ? kMost : width),
                      static_cast<int>(height > kMost ? kMost : height)};
}

std::optional<DeclaredSize> png_size(std::span<const std::uint8_t> bytes) {
  // The signature, then the first chunk, which must be IHDR: its length,
  // its type, then width and height.
  if (bytes.size() < 24 || std::memcmp(bytes.data() + 12, "IHDR", 4) != 0) return std::nullopt;
  return sized(big_endian(bytes, 16, 4), big_endian(bytes, 20, 4));
}

std::optional<DeclaredSize> jpeg_size(std::span<const std::uint8_t> bytes) {
  // Segments after the start of image: each a marker, most with a length
  // that covers their data. The first start-of-frame holds the size.
  std::size_t at = 2;
  while (at + 1 < bytes.size()) {
    if (bytes[at] != 0xff) return std::nullopt;
    const std::uint8_t marker = bytes[at + 1];
    if (marker == 0xff) {  // fill byte
      ++at;
      continue;
    }
    at += 2;
    if (marker == 0x01 || (marker >= 0xd0 && marker <= 0xd8)) continue;  // no length
    if (marker == 0xd9 || marker == 0xda) return std::nullopt;  // end, or scan data before a frame
    if (at + 2 > bytes.size()) return std::nullopt;
    const std::size_t length = big_endian(bytes, at, 2);
    if (length < 2) return std::nullopt;
    const bool frame = marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
    if (frame) {
      // Length, precision, then height and width.
      if (length < 7 || at + 7 > bytes.size()) return std::nullopt;
      return sized(big_endian(bytes, at + 5, 2), big_endian(bytes, at + 3, 2));
    }
    at += length;
  }
  return std::nullopt;
}

bool within(int width, int height, const ports::ImageLimits& limits) {
  const auto pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  return width > 0 && height > 0 && width <= limits.max_side && height <= limits.max_side &&
         pixels <= limits.max_pixels;
}

// The calling thread in COM for as long as this lives, balanced: joined
// here, or already in (S_FALSE, which counts too); a thread in the other
// apartment kind keeps it, and WIC's factory serves both.
class ComScope {
 public:
  ComScope() : joined_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE))) {}
  ~ComScope() {
    if (joined_) CoUninitialize();
  }
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;

 private:
  bool joined_;
};

}  // namespace

std::optional<ImageFormat> image_format(std::span<const std::uint8_t> bytes) {
  if (bytes.size() >= sizeof kPngSignature && std::memcmp(bytes.data(), kPngSignature, sizeof kPngSignature) == 0)
    return ImageFormat::Png;
  if (bytes.size() >= sizeof kJpegSignature &&
      std::memcmp(bytes.data(), kJpegSignature, sizeof kJpegSignature) == 0)
    return ImageFormat::Jpeg;
  return std::nullopt;
}

std::optional<DeclaredSize> declared_size(ImageFormat format, std::span<const std::uint8_t> bytes) {
  return format == ImageFormat::Png ? png_size(bytes) : jpeg_size(bytes);
}

std::expected<ports::RgbaImage, std::string> WicImageDecoder::decode(std::span<const std::uint8_t> bytes,
                                                                     const ports::ImageLimits& limits) {
  if (bytes.size() > limits.max_encoded_bytes) return std::unexpected("image too large");
  const auto format = image_format(bytes);
  if (!format) return std::unexpected("not a PNG or JPEG image");
  const auto declared = declared_size(*format, bytes);
  if (!declared) return std::unexpected("the image's header is not whole");
  if (!within(declared->width, declared->height, limits)) return std::unexpected("image too large");

  ComScope com;
  ComRef<IWICImagingFactory> factory;
  if (FAILED(CoCreateInstance(kClsidImagingFactory, nullptr, CLSCTX_INPROC_SERVER, kIidImagingFactory,
                              factory.put_void())))
    return std::unexpected("the imaging component is not available");
  ComRef<IWICStream> stream;
  // WIC only reads the memory it is given; the interface is not const.
  if (FAILED(factory->CreateStream(stream.put())) ||
      FAILED(stream->InitializeFromMemory(const_cast<BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size()))))
    return std::unexpected("cannot read the image");
  // The decoder of the format the signature named, never one WIC would
  // pick from the bytes.
  ComRef<IWICBitmapDecoder> decoder;
  const GUID& container = *format == ImageFormat::Png ? kContainerPng : kContainerJpeg;
  if (FAILED(factory->CreateDecoder(container, nullptr, decoder.put())) ||
      FAILED(decoder->Initialize(stream.get(), WICDecodeMetadataCacheOnDemand)))
    return std::unexpected("cannot read the image");
  ComRef<IWICBitmapFrameDecode> frame;
  UINT width = 0, height = 0;
  if (FAILED(decoder->GetFrame(0, frame.put())) || FAILED(frame->GetSize(&width, &height)))
    return std::unexpected("cannot read the image");
  if (static_cast<std::uint64_t>(width) != static_cast<std::uint64_t>(declared->width) ||
      static_cast<std::uint64_t>(height) != static_cast<std::uint64_t>(declared->height))
    return std::unexpected("cannot read the image");

  // Whatever the file held (grey, palette, RGB, with or without alpha), the
  // result is 8-bit RGBA. Not every WIC has the RGBA converter (Wine's did
  // not always): BGRA, which every one has, is swapped into it then.
  ComRef<IWICFormatConverter> converter;
  if (FAILED(factory->CreateFormatConverter(converter.put()))) return std::unexpected("cannot convert the image");
  bool swap = false;
  if (FAILED(converter->Initialize(frame.get(), kFormatRgba, WICBitmapDitherTypeNone, nullptr, 0.0,
                                   WICBitmapPaletteTypeCustom))) {
    if (FAILED(factory->CreateFormatConverter(converter.put())) ||
        FAILED(converter->Initialize(frame.get(), kFormatBgra, WICBitmapDitherTypeNone, nullptr, 0.0,
                                     WICBitmapPaletteTypeCustom)))
      return std::unexpected("cannot convert the image");
    swap = true;
  }
  ports::RgbaImage image;
  image.width = declared->width;
  image.height = declared->height;
  image.rgba.resize(static_cast<std::size_t>(width) * height * 4);
  if (FAILED(converter->CopyPixels(nullptr, width * 4, static_cast<UINT>(image.rgba.size()), image.rgba.data())))
    return std::unexpected("cannot read the image");
  if (swap) {
    for (std::size_t at = 0; at < image.rgba.size(); at += 4) std::swap(image.rgba[at], image.rgba[at + 2]);
  }
  return image;
}

}  // namespace velquor::platform::win32

/*
 * Builds an icon from square RGBA pixels: the input is checked, scaled if needed, reordered into a
 * 32-bit bitmap and joined with a blank mask. Both bitmaps have local owners, so an early return
 * releases them too.
 */
#include "platform/win32/icon_image.hpp"

#include <cstring>

namespace velquor::platform::win32 {

// Checks nothing itself: both sides must be positive and the span must hold from * from * 4 bytes.
std::vector<std::uint8_t> scale_rgba(std::span<const std::uint8_t> rgba, int from, int to) {
  std::vector<std::uint8_t> out(static_cast<std::size_t>(to) * to * 4);
  for (int y = 0; y < to; ++y)
    for (int x = 0; x < to; ++x) {
      // Division rounds down, so the source stays inside the image: from 32 to 16, column 15 reads
      // column 30; from 16 to 32, column 5 reads column 2.
      const std::size_t source = (static_cast<std::size_t>(y * from / to) * from + x * from / to) * 4;
      std::memcpy(&out[(static_cast<std::size_t>(y) * to + x) * 4], &rgba[source], 4);
    }
  return out;
}

std::expected<UniqueIcon, DWORD> icon_from_rgba(std::span<const std::uint8_t> rgba, int from,
                                                int size) {
  // The sign is tested first because a negative side could wrap to a plausible size: -2 squared is
  // 4, just like 2.
  if (from <= 0 || size <= 0 || rgba.size() != static_cast<std::size_t>(from) * from * 4)
    return std::unexpected(static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  const auto pixels = size == from ? std::vector<std::uint8_t>(rgba.begin(), rgba.end())
                                   : scale_rgba(rgba, from, size);

  BITMAPV5HEADER header{};
  header.bV5Size = sizeof header;
  header.bV5Width = size;
  header.bV5Height = -size;  // top-down, as the RGBA rows are
  header.bV5Planes = 1;
  header.bV5BitCount = 32;
  header.bV5Compression = BI_BITFIELDS;
  // In little-endian memory these masks place blue in byte 0, green in 1, red in 2 and alpha in 3,
  // the order the loop below writes.
  header.bV5RedMask = 0x00FF0000;
  header.bV5GreenMask = 0x0000FF00;
  header.bV5BlueMask = 0x000000FF;
  header.bV5AlphaMask = 0xFF000000;

  void* bits = nullptr;
  const HDC screen = ::GetDC(nullptr);
  UniqueBitmap color(::CreateDIBSection(screen, reinterpret_cast<const BITMAPINFO*>(&header),
                                        DIB_RGB_COLORS, &bits, nullptr, 0));
  ::ReleaseDC(nullptr, screen);
  if (!color || !bits) return std::unexpected(::GetLastError());
  auto* out = static_cast<std::uint8_t*>(bits);
  // Rows of 32-bit pixels need no padding, so one running index fits both buffers.
  for (std::size_t i = 0; i < pixels.size(); i += 4) {
    out[i + 0] = pixels[i + 2];  // blue
    out[i + 1] = pixels[i + 1];  // green
    out[i + 2] = pixels[i + 0];  // red
    out[i + 3] = pixels[i + 3];  // alpha
  }
  // With 32-bit colour the alpha channel decides; the mask only has to be
  // there, and all zeros keeps every pixel.
  const std::vector<std::uint8_t> clear(static_cast<std::size_t>((size + 15) / 16) * 2 * size, 0);
  // Mask rows are padded to 16 bits: a size of 20 takes 4 bytes a row, 80 in all.
  UniqueBitmap mask(::CreateBitmap(size, size, 1, 1, clear.data()));
  if (!mask) return std::unexpected(::GetLastError());

  ICONINFO info{};
  info.fIcon = TRUE;
  info.hbmColor = static_cast<HBITMAP>(color.get());
  info.hbmMask = static_cast<HBITMAP>(mask.get());
  // The icon copies both bitmaps; ours are released on return.
  UniqueIcon icon(::CreateIconIndirect(&info));
  if (!icon) return std::unexpected(::GetLastError());
  return icon;
}

}  // namespace velquor::platform::win32

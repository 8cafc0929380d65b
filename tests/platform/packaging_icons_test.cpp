// The generated icon files, read back with libpng: sizes, format and the
// mark's colours. The directory comes from the build (VELQUOR_ICON_DIR).

#include <gtest/gtest.h>
#include <png.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/default_icon.hpp"

namespace {

namespace fs = std::filesystem;
const fs::path kIcons = VELQUOR_ICON_DIR;

// A file that cannot be opened gives an empty vector rather than an error; decode() then returns
// with ok false, and the test fails there.
std::vector<std::uint8_t> read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The pixels count only when ok is true: a failed read can leave the size set and the buffer
// unfilled, so the tests assert ok first.
struct Decoded {
  bool ok = false;
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;
  // Rows run from the top without padding, four bytes a pixel: in an image 16 wide, (2, 1) starts
  // at byte (16 + 2) * 4 = 72. The coordinates are not checked.
  const std::uint8_t* at(int x, int y) const { return &rgba[(static_cast<std::size_t>(y) * width + x) * 4]; }
};

Decoded decode(const std::vector<std::uint8_t>& bytes) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  Decoded out;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return out;
  // Reading must not need any conversion but the one to plain RGBA.
  const bool rgba_file = (image.format & PNG_FORMAT_FLAG_ALPHA) && (image.format & PNG_FORMAT_FLAG_COLOR);
  // Overwrites the file's own format, which is why that was tested first. PNG_IMAGE_SIZE depends
  // on the format too, so the buffer is sized afterwards: 16 by 16 pixels need 1024 bytes.
  image.format = PNG_FORMAT_RGBA;
  out.width = static_cast<int>(image.width);
  out.height = static_cast<int>(image.height);
  out.rgba.resize(PNG_IMAGE_SIZE(image));
  // A file without both colour and alpha skips the pixel read and stays not ok. The row stride of
  // 0 asks for tightly packed rows, as at() expects.
  out.ok = rgba_file && png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr);
  // Releases libpng's state when the pixel read was skipped; after a completed read there is
  // nothing left to free.
  png_image_free(&image);
  return out;
}

Decoded decode_file(const fs::path& path) { return decode(read_bytes(path)); }

struct ThemeIcon {
  const char* dir;
  int pixels;
};
// The last directory is named for 128 but holds 256 pixels, since @2 means twice the scale.
constexpr std::array<ThemeIcon, 8> kThemeIcons{{
    {"16x16", 16}, {"32x32", 32}, {"48x48", 48}, {"64x64", 64},
    {"128x128", 128}, {"256x256", 256}, {"512x512", 512}, {"128x128@2", 256},
}};

TEST(PackagingIcons, EveryThemeIconIsAnRgbaPngOfItsDirectorysSize) {
  for (const ThemeIcon& icon : kThemeIcons) {
    const auto path = kIcons / "hicolor" / icon.dir / "apps" / "ai.velquor.desktop.png";
    const Decoded png = decode_file(path);
    ASSERT_TRUE(png.ok) << path;
    EXPECT_EQ(png.width, icon.pixels) << path;
    EXPECT_EQ(png.height, icon.pixels) << path;
  }
}

TEST(PackagingIcons, TheSmallestIsTheProgramsOwnDefaultIcon) {
  const Decoded png = decode_file(kIcons / "hicolor/16x16/apps/ai.velquor.desktop.png");
  ASSERT_TRUE(png.ok);
  const auto expected = velquor::base::default_icon_rgba();
  // Passing both ends makes the lengths count as well, so an image of another size fails instead
  // of being read past its end.
  EXPECT_TRUE(std::equal(png.rgba.begin(), png.rgba.end(), expected.begin(), expected.end()));
}

TEST(PackagingIcons, TheMarkIsTheGreenPromptOnNavyWithClearCorners) {
  for (const char* dir : {"64x64", "256x256", "512x512"}) {
    const Decoded png = decode_file(kIcons / "hicolor" / dir / "apps/ai.velquor.desktop.png");
    ASSERT_TRUE(png.ok) << dir;
    const int n = png.width;
    // Points are fractions of the side, so the same ones serve all three sizes: at 64 pixels,
    // (0.70, 0.75) is pixel (44, 48). Fractions must stay below 1, and the width stands for both
    // axes because the icon is square.
    auto colour = [&](double x, double y) {
      const std::uint8_t* p = png.at(static_cast<int>(x * n), static_cast<int>(y * n));
      return std::array<int, 4>{p[0], p[1], p[2], p[3]};
    };
    using Rgba = std::array<int, 4>;
    // Only alpha is compared here, because the colour of a fully transparent pixel is not seen.
    EXPECT_EQ(colour(0.0, 0.0)[3], 0) << dir << ": the corner is transparent";
    EXPECT_EQ(colour(0.70, 0.75), (Rgba{0x00, 0xff, 0x5a, 0xff})) << dir << ": the underscore";
    EXPECT_EQ(colour(0.47, 0.47), (Rgba{0x00, 0xff, 0x5a, 0xff})) << dir << ": the chevron's tip";
    EXPECT_EQ(colour(0.75, 0.30), (Rgba{0x0d, 0x17, 0x33, 0xff})) << dir << ": the background";
    EXPECT_EQ(colour(0.50, 0.95), (Rgba{0x0d, 0x17, 0x33, 0xff})) << dir << ": below the prompt";
  }
}

struct SetFile {
  const char* name;
  int pixels;
};
constexpr std::array<SetFile, 4> kSetPngs{{
    {"32x32.png", 32}, {"128x128.png", 128}, {"128x128@2x.png", 256}, {"icon.png", 512},
}};

TEST(PackagingIcons, TheIconSetHasItsPngFiles) {
  for (const SetFile& file : kSetPngs) {
    const Decoded png = decode_file(kIcons / "icons" / file.name);
    ASSERT_TRUE(png.ok) << file.name;
    EXPECT_EQ(png.width, file.pixels) << file.name;
    EXPECT_EQ(png.height, file.pixels) << file.name;
  }
}

// ICO numbers are little-endian: the bytes 01 02 read as 0x0201, or 513. Neither reader checks
// bounds, so the test asserts the size before using them.
std::uint32_t u16(const std::vector<std::uint8_t>& b, std::size_t at) { return b[at] | (b[at + 1] << 8); }
std::uint32_t u32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return u16(b, at) | (u16(b, at + 2) << 16);
}

TEST(PackagingIcons, TheIcoHoldsFivePngImagesOfTheExecutablesSizes) {
  const auto ico = read_bytes(kIcons / "icons" / "icon.ico");
  ASSERT_GE(ico.size(), 6u);
  EXPECT_EQ(u16(ico, 0), 0u);
  EXPECT_EQ(u16(ico, 2), 1u);  // icon
  ASSERT_EQ(u16(ico, 4), 5u);
  const std::array<int, 5> sizes{16, 32, 48, 64, 256};
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    // A 6-byte header is followed by 16-byte entries, so entry 2 starts at 6 + 32 = 38.
    const std::size_t entry = 6 + 16 * i;
    ASSERT_LE(entry + 16, ico.size());
    // The side is stored in one byte, which cannot hold 256, so the format writes that size as 0.
    const int side = ico[entry] == 0 ? 256 : ico[entry];
    EXPECT_EQ(side, sizes[i]) << "entry " << i;
    EXPECT_EQ(ico[entry + 1] == 0 ? 256 : ico[entry + 1], sizes[i]) << "entry " << i;
    EXPECT_EQ(u16(ico, entry + 4), 1u);
    EXPECT_EQ(u16(ico, entry + 6), 32u) << "32-bit colour";
    const std::uint32_t length = u32(ico, entry + 8);
    const std::uint32_t offset = u32(ico, entry + 12);
    // Widened before adding, so that with a 64-bit size_t a large offset and length cannot wrap
    // round and pass. The iterators below rely on this bound.
    ASSERT_LE(static_cast<std::size_t>(offset) + length, ico.size()) << "entry " << i;
    // The entry only states a size, so the embedded image is decoded to confirm that its real
    // dimensions agree.
    const Decoded png = decode({ico.begin() + offset, ico.begin() + offset + length});
    ASSERT_TRUE(png.ok) << "entry " << i;
    EXPECT_EQ(png.width, sizes[i]);
    EXPECT_EQ(png.height, sizes[i]);
  }
}

}  // namespace

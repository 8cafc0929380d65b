// Writes every icon file the package installs, drawn from the shell's mark:
//   <out>/hicolor/<N>x<N>/apps/<app-id>.png and <out>/hicolor/128x128@2/...
//   <out>/icons/{32x32.png,128x128.png,128x128@2x.png,icon.ico,icon.png}
// Usage: velquor_make_icons <out-dir> <app-id>
// Exit status 0 on success, 1 with a message on standard error otherwise.

#include <array>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "png_file.hpp"
#include "shell_mark.hpp"

namespace {

namespace fs = std::filesystem;
using velquor::packaging::encode_ico;
using velquor::packaging::encode_png;
using velquor::packaging::IcoEntry;
using velquor::packaging::shell_mark;

// The icon theme's directories and the pixel size each one holds.
struct ThemeDir {
  std::string_view dir;
  int pixels;
};
constexpr std::array<ThemeDir, 8> kThemeDirs{{
    {"16x16", 16}, {"32x32", 32}, {"48x48", 48}, {"64x64", 64},
    {"128x128", 128}, {"256x256", 256}, {"512x512", 512}, {"128x128@2", 256},
}};

// The packaging icon set: plain PNG files by name.
struct SetFile {
  std::string_view name;
  int pixels;
};
constexpr std::array<SetFile, 4> kSetPngs{{
    {"32x32.png", 32}, {"128x128.png", 128}, {"128x128@2x.png", 256}, {"icon.png", 512},
}};

// The sizes inside the ICO file, smallest first.
constexpr std::array<int, 5> kIcoSizes{16, 32, 48, 64, 256};

bool write_file(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) std::cerr << "cannot write " << path << '\n';
  return static_cast<bool>(out);
}

bool write_png(const fs::path& path, int pixels) {
  auto png = encode_png(shell_mark(pixels));
  if (!png) {
    std::cerr << path << ": " << png.error() << '\n';
    return false;
  }
  return write_file(path, *png);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: velquor_make_icons <out-dir> <app-id>\n";
    return 1;
  }
  const fs::path out = argv[1];
  const std::string file = std::string(argv[2]) + ".png";

  for (const ThemeDir& row : kThemeDirs) {
    if (!write_png(out / "hicolor" / row.dir / "apps" / file, row.pixels)) return 1;
  }
  for (const SetFile& row : kSetPngs) {
    if (!write_png(out / "icons" / row.name, row.pixels)) return 1;
  }
  std::vector<IcoEntry> entries;
  for (int pixels : kIcoSizes) {
    auto png = encode_png(shell_mark(pixels));
    if (!png) {
      std::cerr << "icon.ico: " << png.error() << '\n';
      return 1;
    }
    entries.push_back({pixels, std::move(*png)});
  }
  auto ico = encode_ico(entries);
  if (!ico) {
    std::cerr << "icon.ico: " << ico.error() << '\n';
    return 1;
  }
  return write_file(out / "icons" / "icon.ico", *ico) ? 0 : 1;
}

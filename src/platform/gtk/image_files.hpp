#pragma once

#include <filesystem>

#include "ports/image_decoder.hpp"
#include "ports/image_files.hpp"

namespace velquor::platform::gtk {

// PNG and JPEG through gdk-pixbuf's loader. The image's declared size is
// checked as soon as the header is read, before any pixel memory is taken,
// so a small file that declares a huge image costs nothing.
// Threads: any; it keeps no state.
class PixbufDecoder final : public ports::ImageDecoder {
 public:
  std::expected<ports::RgbaImage, std::string> decode(std::span<const std::uint8_t> bytes,
                                                        const ports::ImageLimits& limits) override;
};

// Image files that pages may open: only inside `root`, the directory of
// images the user has put there for the site (page-images in the shell's data
// directory). Pages of a remote site must not read the user's files, and this
// is the one place that holds nothing but what was put there for them.
//
// Opened as another local user would attack it: every path component is
// opened relative to the one before with O_NOFOLLOW, so no link leads out;
// the file must be a regular file no larger than the bound, opened with
// O_NONBLOCK, so a FIFO put in its place cannot hang the main loop.
// Threads: main thread (the read is a bounded read of a local file).
class PageImageFiles final : public ports::ImageFiles {
 public:
  explicit PageImageFiles(std::filesystem::path root) : root_(std::move(root)) {}
  std::expected<std::vector<std::uint8_t>, std::string> read(std::string_view relative_path,
                                                             std::size_t max_bytes) override;

  // $XDG_DATA_HOME/ai.velquor.desktop/page-images, or the like for another id.
  static std::filesystem::path default_root(std::string_view identifier);

 private:
  std::filesystem::path root_;
};

}  // namespace velquor::platform::gtk

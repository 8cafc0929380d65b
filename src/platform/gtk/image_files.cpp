/*
 * Decodes PNG and JPEG bytes into tightly packed RGBA pixels, and reads image files below a root
 * directory. In decode() the signature picks the loader, and a callback that runs while the bytes
 * are written checks the dimensions, reporting back through a SizeCheck on decode()'s stack.
 * read() walks the path one directory at a time, holding a descriptor for each step, and checks
 * the opened file before reading it. Both return failures as text.
 */
#include "platform/gtk/image_files.hpp"

#include <fcntl.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "desktop/images.hpp"
#include "platform/glib/glib_handles.hpp"
#include "platform/posix/unique_fd.hpp"

namespace velquor::platform::gtk {
namespace {

struct SizeCheck {
  const ports::ImageLimits* limits;
  bool too_large = false;
};

void on_size_prepared(GdkPixbufLoader* loader, int width, int height, gpointer data) {
  auto* check = static_cast<SizeCheck*>(data);
  // Both sides are widened before multiplying, so the product is not computed in int. With
  // max_side 4096 and max_pixels 1000000, a 2000 by 1000 image passes both side checks but is
  // refused for its 2000000 pixels.
  const auto pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  if (width <= 0 || height <= 0 || width > check->limits->max_side ||
      height > check->limits->max_side || pixels > check->limits->max_pixels) {
    check->too_large = true;
    // A zero size makes the loader stop before it allocates the pixels.
    gdk_pixbuf_loader_set_size(loader, 0, 0);
  }
}

bool allowed_format(GdkPixbufLoader* loader) {
  GdkPixbufFormat* format = gdk_pixbuf_loader_get_format(loader);
  if (format == nullptr) return false;
  // The name is a newly allocated string, hence the owning pointer.
  GCharPtr name(gdk_pixbuf_format_get_name(format));
  return name && (std::strcmp(name.get(), "png") == 0 || std::strcmp(name.get(), "jpeg") == 0);
}

}  // namespace

std::expected<ports::RgbaImage, std::string> PixbufDecoder::decode(
    std::span<const std::uint8_t> bytes, const ports::ImageLimits& limits) {
  // Only PNG and JPEG: the loader modules of other formats are more code
  // exposed to what a page sends, for no use here. Told by the signature.
  static constexpr std::uint8_t kPng[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  static constexpr std::uint8_t kJpeg[] = {0xff, 0xd8, 0xff};
  const char* type = nullptr;
  // The length is compared first, so input shorter than a signature is never read past its end;
  // empty input matches neither.
  if (bytes.size() >= sizeof kPng && std::memcmp(bytes.data(), kPng, sizeof kPng) == 0) type = "png";
  else if (bytes.size() >= sizeof kJpeg && std::memcmp(bytes.data(), kJpeg, sizeof kJpeg) == 0) type = "jpeg";
  if (type == nullptr) return std::unexpected("not a PNG or JPEG image");

  ErrorSlot error;
  auto loader = GObjectPtr<GdkPixbufLoader>::adopt(gdk_pixbuf_loader_new_with_type(type, error.out()));
  if (!loader) return std::unexpected(error.message());
  SizeCheck check{&limits};
  // Declared after the loader and check, so it is destroyed before both.
  SignalConnection size(loader.get(), "size-prepared", G_CALLBACK(on_size_prepared), &check);
  const bool written = gdk_pixbuf_loader_write(loader.get(), bytes.data(), bytes.size(), error.out());
  // GLib expects an empty error slot, and the first one may already hold the write's error.
  // Closing marks the end of the data, which is where a truncated image can be reported.
  ErrorSlot close_error;
  const bool closed = gdk_pixbuf_loader_close(loader.get(), close_error.out());
  // Tested before the write and close results, since stopping the loader can make those fail too
  // and the size is the real reason.
  if (check.too_large) return std::unexpected("image too large");
  if (!written) return std::unexpected(error.message());
  if (!closed) return std::unexpected(close_error.message());
  if (!allowed_format(loader.get())) return std::unexpected("not a PNG or JPEG image");
  GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());
  if (pixbuf == nullptr) return std::unexpected("no image");

  // Whatever the file held (grey, RGB, with or without alpha), the result
  // is 8-bit RGBA.
  auto rgba = GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_add_alpha(pixbuf, FALSE, 0, 0, 0));
  if (!rgba) return std::unexpected("cannot convert the image");
  ports::RgbaImage image;
  image.width = gdk_pixbuf_get_width(rgba.get());
  image.height = gdk_pixbuf_get_height(rgba.get());
  const int stride = gdk_pixbuf_get_rowstride(rgba.get());
  const guint8* pixels = gdk_pixbuf_read_pixels(rgba.get());
  image.rgba.resize(static_cast<std::size_t>(image.width) * image.height * 4);
  // Source rows start a stride apart, which may be more than width times 4, while the result has
  // no padding. For a width of 3, row 2 goes to byte 24 and takes 12 bytes.
  for (int y = 0; y < image.height; ++y)
    std::memcpy(image.rgba.data() + static_cast<std::size_t>(y) * image.width * 4,
                pixels + static_cast<std::size_t>(y) * stride, static_cast<std::size_t>(image.width) * 4);
  return image;
}

std::filesystem::path PageImageFiles::default_root(std::string_view identifier) {
  return std::filesystem::path(g_get_user_data_dir()) / std::string(identifier) / "page-images";
}

std::expected<std::vector<std::uint8_t>, std::string> PageImageFiles::read(
    std::string_view relative_path, std::size_t max_bytes) {
  if (!desktop::is_page_image_path(relative_path)) return std::unexpected("not a page image name");
  UniqueFd dir(::open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW));
  if (!dir) return std::unexpected("no image directory");
  std::string_view rest = relative_path;
  // For a path such as icons/a.png, the first round opens icons as a directory and leaves a.png,
  // which the second round opens as the file. O_NOFOLLOW at each step refuses a symbolic link in
  // any component below the root, which a single open of the full path would not.
  for (;;) {
    const std::size_t slash = rest.find('/');
    const std::string name(rest.substr(0, slash));
    if (slash == std::string_view::npos) {
      // O_NONBLOCK keeps the open from waiting on a FIFO without a writer; fstat() on the same
      // descriptor then refuses anything but a regular file.
      UniqueFd file(::openat(dir.get(), name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
      if (!file) return std::unexpected(std::strerror(errno));
      struct stat info {};
      if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) return std::unexpected("not a regular file");
      if (static_cast<std::size_t>(info.st_size) > max_bytes) return std::unexpected("file too large");
      std::vector<std::uint8_t> bytes(static_cast<std::size_t>(info.st_size));
      std::size_t got = 0;
      while (got < bytes.size()) {
        const ssize_t n = ::read(file.get(), bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
      }
      // A file that shrank after fstat() ends the loop early, so the unread tail is cut off; one
      // that grew is read only up to the size checked.
      bytes.resize(got);
      return bytes;
    }
    UniqueFd next(::openat(dir.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW));
    if (!next) return std::unexpected(std::strerror(errno));
    dir = std::move(next);
    rest = rest.substr(slash + 1);
  }
}

}  // namespace velquor::platform::gtk

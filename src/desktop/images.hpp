#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ports/invocation.hpp"
#include "ports/image_decoder.hpp"
#include "ports/image_files.hpp"
#include "ports/rgba_image.hpp"
#include "desktop/page_handles.hpp"

namespace velquor::desktop {

using ports::ImageDecoder;
using ports::ImageFiles;
using ports::ImageLimits;
using ports::RgbaImage;

// A file name a page may ask for: one or more path segments of [A-Za-z0-9._-],
// joined by '/', no segment empty, "." or "..", no leading '/', at most 255
// bytes. Everything else, absolute paths and "../" included, is refused
// before any file is touched.
bool is_page_image_path(std::string_view path);

// The images of pages, and "close a resource handle" for images. Each image
// belongs to the page that made it and is dropped with it; a handle of
// another page's image is not found. A page holds at most
// max_images_per_page images and max_bytes_per_page bytes of pixels: making
// one more fails with "<operation>: too many images; close some first" (or
// "too much image memory"), naming the page's operation.
//
// Threads: main thread only.
class PageImages {
 public:
  PageImages(HandleIssuer& handles, ImageDecoder& decoder, ImageFiles& files,
             ImageLimits limits = {});

  const ImageLimits& limits() const { return limits_; }

  // Each makes an image of the page and answers its handle. From the bytes
  // of a PNG or JPEG file (at most max_encoded_bytes):
  std::expected<Handle, bridge::Error> from_bytes(const PageId& page, std::span<const std::uint8_t> encoded);
  // From a file named by is_page_image_path(), read through ImageFiles:
  std::expected<Handle, bridge::Error> from_file(const PageId& page, std::string_view path);
  // From pixels: at most max_side a side and max_pixels in all, with
  // exactly width * height * 4 bytes.
  std::expected<Handle, bridge::Error> from_pixels(const PageId& page, RgbaImage image);

  // The page's own image, or "no image with handle N".
  std::expected<const RgbaImage*, bridge::Error> image(const PageId& page, Handle handle) const;
  // The page's own image, or nullptr: a handle of another page is not found.
  const RgbaImage* find(const PageId& page, Handle handle) const;
  // Whether the handle was one of this page's images; it is gone after.
  bool close(const PageId& page, Handle handle);
  void release_page(const PageId& page);
  std::size_t count(const PageId& page) const;

 private:
  struct Entry {
    PageId page;
    RgbaImage image;
  };
  // `operation` is the page's name of the call, for the errors of the bounds.
  std::expected<Handle, bridge::Error> keep(const PageId& page, RgbaImage image, std::string_view operation);

  HandleIssuer& handles_;
  ImageDecoder& decoder_;
  ImageFiles& files_;
  ImageLimits limits_;
  std::map<Handle, Entry> images_;
};

}  // namespace velquor::desktop

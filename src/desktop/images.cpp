/*
 * Keeps the decoded pixels of pages' images in one map keyed by handle, where an entry also
 * records its owning page. Encoded bytes, files and raw pixels come in by separate roads with
 * their own checks, then meet in keep(), which applies the per-page bounds and issues the handle.
 * Lookup and close compare the page as well as the handle, so a page cannot reach another's image
 * by guessing its number.
 */
#include "desktop/images.hpp"

#include <memory>

#include "desktop/failure.hpp"

namespace velquor::desktop {

bool is_page_image_path(std::string_view path) {
  if (path.empty() || path.size() > 255) return false;
  std::size_t start = 0;
  // The test is <= so that a trailing '/' gets one more pass: "a/" leaves start at 2, equal to the
  // size, and its empty last segment is refused. For "a/b.png" the passes see "a" and "b.png",
  // then start is 8 and the loop ends.
  while (start <= path.size()) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    const std::string_view segment = path.substr(start, end - start);
    if (segment.empty() || segment == "." || segment == "..") return false;
    for (char c : segment) {
      const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '.' || c == '_' || c == '-';
      if (!ok) return false;
    }
    start = end + 1;
  }
  return true;
}

PageImages::PageImages(HandleIssuer& handles, ImageDecoder& decoder, ImageFiles& files,
                       ImageLimits limits)
    : handles_(handles), decoder_(decoder), files_(files), limits_(limits) {}

namespace {

std::size_t page_bytes(const auto& images, const PageId& page) {
  std::size_t total = 0;
  for (const auto& [handle, entry] : images)
    if (entry.page == page) total += entry.image.rgba.size();
  return total;
}

}  // namespace

std::expected<Handle, bridge::Error> PageImages::keep(const PageId& page, RgbaImage image,
                                                      std::string_view operation) {
  if (count(page) >= limits_.max_images_per_page)
    return std::unexpected(op_failure(std::string(operation) + ": too many images; close some first"));
  // An image that lands exactly on the byte bound is still kept.
  if (page_bytes(images_, page) + image.rgba.size() > limits_.max_bytes_per_page)
    return std::unexpected(op_failure(std::string(operation) + ": too much image memory; close some first"));
  // The callback needs the handle that issue() has yet to return, so it shares a slot that is
  // filled in right after.
  auto slot = std::make_shared<Handle>(0);
  const Handle handle = handles_.issue(page, "image", [this, page, slot] { close(page, *slot); });
  *slot = handle;
  images_.emplace(handle, Entry{page, std::move(image)});
  return handle;
}

std::expected<Handle, bridge::Error> PageImages::from_bytes(const PageId& page,
                                                            std::span<const std::uint8_t> encoded) {
  // Checked first, so that an oversized input does not cost a decode.
  if (encoded.size() > limits_.max_encoded_bytes) return std::unexpected(op_failure("image too large"));
  auto image = decoder_.decode(encoded, limits_);
  if (!image) return std::unexpected(op_failure("cannot read the image: " + image.error()));
  return keep(page, std::move(*image), "image.from_bytes");
}

std::expected<Handle, bridge::Error> PageImages::from_file(const PageId& page, std::string_view path) {
  if (!is_page_image_path(path))
    return std::unexpected(op_failure("image files are named relative to the shell's image directory"));
  auto bytes = files_.read(path, limits_.max_encoded_bytes);
  if (!bytes) return std::unexpected(op_failure("cannot read the image file: " + bytes.error()));
  auto image = decoder_.decode(*bytes, limits_);
  if (!image) return std::unexpected(op_failure("cannot read the image: " + image.error()));
  return keep(page, std::move(*image), "image.from_file");
}

std::expected<Handle, bridge::Error> PageImages::from_pixels(const PageId& page, RgbaImage image) {
  // Sides below 1 are refused before the casts to size_t, where a negative one would turn into a
  // huge number.
  if (image.width < 1 || image.height < 1) return std::unexpected(op_failure("an image has at least one pixel"));
  if (image.width > limits_.max_side || image.height > limits_.max_side)
    return std::unexpected(op_failure("image too large"));
  const auto pixels = static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height);
  if (pixels > limits_.max_pixels) return std::unexpected(op_failure("image too large"));
  // Four bytes a pixel: a 2 by 3 image has 6 pixels and needs exactly 24 bytes.
  if (image.rgba.size() != pixels * 4)
    return std::unexpected(op_failure("the pixels do not match the image's size"));
  return keep(page, std::move(image), "image.from_pixels");
}

std::expected<const RgbaImage*, bridge::Error> PageImages::image(const PageId& page, Handle handle) const {
  if (const RgbaImage* found = find(page, handle)) return found;
  return std::unexpected(op_failure("no image with handle " + std::to_string(handle)));
}

// The pointer leads into the map's own entry, so it holds only until that image is closed or its
// page released.
const RgbaImage* PageImages::find(const PageId& page, Handle handle) const {
  auto it = images_.find(handle);
  return it != images_.end() && it->second.page == page ? &it->second.image : nullptr;
}

bool PageImages::close(const PageId& page, Handle handle) {
  auto it = images_.find(handle);
  if (it == images_.end() || it->second.page != page) return false;
  images_.erase(it);
  return true;
}

void PageImages::release_page(const PageId& page) {
  // The lambda holds its own copy of the page id, so the comparison does not depend on an entry
  // that is being erased.
  std::erase_if(images_, [page](const auto& item) { return item.second.page == page; });
}

std::size_t PageImages::count(const PageId& page) const {
  std::size_t n = 0;
  for (const auto& [handle, entry] : images_)
    if (entry.page == page) ++n;
  return n;
}

}  // namespace velquor::desktop

/*
 * Keeps decoded RGBA images for pages and answers the operations that make and read them. The
 * three ways to make an image (encoded bytes, a file, raw pixels) each check their input and end
 * in keep(), which applies the per-page limits, obtains a handle and stores the entry. Reads go
 * through entry() or find(), and both treat another page's handle as if it did not exist. Images
 * leave through close(), which the handle's release callback also calls, or all together through
 * release_page().
 */
#include "desktop/page_images.hpp"

#include <memory>

#include "desktop/base64.hpp"
#include "desktop/op_args.hpp"

namespace velquor::desktop {

using nlohmann::json;

// Accepts relative paths of plain segments such as "icons/app-16.png". A leading slash, "a//b",
// "../a", a backslash or a space is refused, since each segment must be non-empty, not a dot name,
// and made of ASCII letters, digits, '.', '_' and '-'.
bool is_page_image_path(std::string_view path) {
  if (path.empty() || path.size() > 255) return false;
  std::size_t start = 0;
  // The bound is <= so that a trailing slash is caught: for "a/" the second round starts at 2, the
  // size, and finds an empty segment. For "a" the next start is 2, past the size of 1, and the
  // loop ends.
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

// The "bytes" or "rgba" argument: base64 text, decoded.
std::expected<std::vector<std::uint8_t>, bridge::Error> base64_argument(const OpArgs& args,
                                                                        std::string_view key,
                                                                        std::size_t max_bytes) {
  auto text = args.text(key);
  if (!text) return std::unexpected(text.error());
  // Refuses oversized text before decoding it. The estimate counts padding as data, hence the 2
  // spare bytes: a 1 by 1 image needs 4 bytes, sent as 8 characters, which are estimated at 6 and
  // pass against 4 + 2.
  if (text->size() / 4 * 3 > max_bytes + 2) return std::unexpected(op_failure("image too large"));
  auto bytes = base64_decode(*text);
  if (!bytes) return std::unexpected(args.error("expected base64 text for key", key));
  return std::move(*bytes);
}

}  // namespace

// Both limits are checked before a handle is issued, so a refusal leaves nothing to undo. The
// memory limit counts decoded pixels, whatever the size of the encoded input.
bridge::Answer PageImages::keep(const PageId& page, RgbaImage image, std::string_view operation) {
  if (count(page) >= limits_.max_images_per_page)
    return std::unexpected(op_failure(std::string(operation) + ": too many images; close some first"));
  if (page_bytes(images_, page) + image.rgba.size() > limits_.max_bytes_per_page)
    return std::unexpected(op_failure(std::string(operation) + ": too much image memory; close some first"));
  // The release callback has to exist before the handle it closes is known, so it reads the handle
  // from a shared slot filled in right after issue(). This works because the issuer does not run
  // release inside issue(). The callback holds this, so the store must outlive it.
  auto slot = std::make_shared<Handle>(0);
  const Handle handle = handles_.issue(page, "image", [this, page, slot] { close(page, *slot); });
  *slot = handle;
  const json answer = {{"rid", handle}, {"width", image.width}, {"height", image.height}};
  images_.emplace(handle, Entry{page, std::move(image)});
  return answer;
}

// The pointer leads into images_ and is good only until that image is closed. A missing handle and
// another page's handle give the same message.
std::expected<const PageImages::Entry*, bridge::Error> PageImages::entry(
    const PageId& page, const json& args, std::string_view operation) const {
  OpArgs read(operation, args);
  auto rid = read.integer("rid", 1, INT64_MAX);
  if (!rid) return std::unexpected(rid.error());
  auto it = images_.find(*rid);
  if (it == images_.end() || it->second.page != page)
    return std::unexpected(op_failure("no image with handle " + std::to_string(*rid)));
  return &it->second;
}

bridge::Answer PageImages::call(std::string_view name, const PageId& page, const json& args) {
  // Compared by the part after the kind; errors name the operation in full.
  const std::string_view operation = short_name(name);
  OpArgs read(name, args);
  if (operation == "from_bytes") {
    auto bytes = base64_argument(read, "bytes", limits_.max_encoded_bytes);
    if (!bytes) return std::unexpected(bytes.error());
    auto image = decoder_.decode(*bytes, limits_);
    if (!image) return std::unexpected(op_failure("cannot read the image: " + image.error()));
    return keep(page, std::move(*image), name);
  }
  if (operation == "from_file") {
    auto path = read.text("path");
    if (!path) return std::unexpected(path.error());
    if (!is_page_image_path(*path))
      return std::unexpected(op_failure("image files are named relative to the shell's image directory"));
    auto bytes = files_.read(*path, limits_.max_encoded_bytes);
    if (!bytes) return std::unexpected(op_failure("cannot read the image file: " + bytes.error()));
    auto image = decoder_.decode(*bytes, limits_);
    if (!image) return std::unexpected(op_failure("cannot read the image: " + image.error()));
    return keep(page, std::move(*image), name);
  }
  if (operation == "from_pixels") {
    auto width = read.integer("width", 1, limits_.max_side);
    if (!width) return std::unexpected(width.error());
    auto height = read.integer("height", 1, limits_.max_side);
    if (!height) return std::unexpected(height.error());
    const auto pixels = static_cast<std::size_t>(*width) * static_cast<std::size_t>(*height);
    if (pixels > limits_.max_pixels) return std::unexpected(op_failure("image too large"));
    auto rgba = base64_argument(read, "rgba", pixels * 4);
    if (!rgba) return std::unexpected(rgba.error());
    // The earlier check is only an upper estimate, so the exact size is tested here: 2 by 3 pixels
    // must come to 24 bytes, no more and no fewer.
    if (rgba->size() != pixels * 4)
      return std::unexpected(read.error("expected width * height * 4 bytes for key", "rgba"));
    return keep(page, RgbaImage{static_cast<int>(*width), static_cast<int>(*height), std::move(*rgba)},
                name);
  }
  if (operation == "pixels" || operation == "size") {
    auto found = entry(page, args, name);
    if (!found) return std::unexpected(found.error());
    const RgbaImage& image = (*found)->image;
    if (operation == "size") return json{{"width", image.width}, {"height", image.height}};
    return base64_encode(image.rgba);
  }
  return std::unexpected(bridge::Error{bridge::ErrorKind::UnknownCommand,
                                       "Command image." + std::string(name) + " not found"});
}

const RgbaImage* PageImages::find(const PageId& page, Handle handle) const {
  auto it = images_.find(handle);
  return it != images_.end() && it->second.page == page ? &it->second.image : nullptr;
}

// Returns false when there was nothing to close, so a release callback that runs after the image
// has gone does no harm.
bool PageImages::close(const PageId& page, Handle handle) {
  auto it = images_.find(handle);
  if (it == images_.end() || it->second.page != page) return false;
  images_.erase(it);
  return true;
}

void PageImages::release_page(const PageId& page) {
  std::erase_if(images_, [page](const auto& item) { return item.second.page == page; });
}

std::size_t PageImages::count(const PageId& page) const {
  std::size_t n = 0;
  for (const auto& [handle, entry] : images_)
    if (entry.page == page) ++n;
  return n;
}

}  // namespace velquor::desktop

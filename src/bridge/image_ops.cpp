// Images: handles of RGBA images that pages make from encoded bytes, a file
// or pixels, and read back. The arguments are read here; the images are
// desktop::PageImages'.
#include "bridge/args.hpp"
#include "bridge/kinds.hpp"
#include "bridge/operation_targets.hpp"
#include "desktop/base64.hpp"
#include "desktop/images.hpp"

namespace velquor::bridge {
namespace {

using nlohmann::json;

// Base64 text of at most `max_bytes` bytes, decoded. Text too long for that
// is refused before it is decoded.
std::expected<std::vector<std::uint8_t>, Error> base64_arg(const Args& args, std::string_view key,
                                                           std::size_t max_bytes) {
  auto text = args.text(key);
  if (!text) return std::unexpected(text.error());
  // Four characters of base64 carry three bytes, and padding can stand for up to two of them,
  // hence the allowance of 2. With a limit of 4 bytes, padded text has 8 characters: 8 / 4 * 3 = 6
  // is not above 4 + 2 and passes, while 12 characters give 9 and are refused. This is an
  // estimate, so from_pixels, which needs an exact size, compares it after decoding.
  if (text->size() / 4 * 3 > max_bytes + 2) return std::unexpected(failed("image too large"));
  auto bytes = desktop::base64_decode(*text);
  if (!bytes) return std::unexpected(args.error("expected base64 text for key", key));
  return std::move(*bytes);
}

// A new image's answer: {"rid", "width", "height"}.
Answer made(const desktop::PageImages& images, const OperationCall& call,
            const std::expected<desktop::Handle, Error>& handle) {
  if (!handle) return std::unexpected(handle.error());
  // The size is read from the stored image, since a page that sent encoded bytes or a path has not
  // told it. The lookup uses the same window label the image was made under.
  const desktop::RgbaImage* image = images.find(call.caller.window_label, *handle);
  return json{{"rid", *handle}, {"width", image->width}, {"height", image->height}};
}

Answer from_bytes(OperationCall& call) {
  desktop::PageImages* images = call.targets.images;
  if (images == nullptr) return std::unexpected(not_installed("image"));
  // This limit bounds the encoded bytes as the page sends them, not the pixels they unpack to.
  auto bytes = base64_arg(call.arguments(), "bytes", images->limits().max_encoded_bytes);
  if (!bytes) return std::unexpected(bytes.error());
  return made(*images, call, images->from_bytes(call.caller.window_label, *bytes));
}

Answer from_file(OperationCall& call) {
  desktop::PageImages* images = call.targets.images;
  if (images == nullptr) return std::unexpected(not_installed("image"));
  auto path = call.arguments().text("path");
  if (!path) return std::unexpected(path.error());
  return made(*images, call, images->from_file(call.caller.window_label, *path));
}

Answer from_pixels(OperationCall& call) {
  desktop::PageImages* images = call.targets.images;
  if (images == nullptr) return std::unexpected(not_installed("image"));
  const Args args = call.arguments();
  const desktop::ImageLimits& limits = images->limits();
  // Both sides are held to at least 1 before they are multiplied, so the casts below cannot turn a
  // negative number into a huge one.
  auto width = args.integer("width", 1, limits.max_side);
  if (!width) return std::unexpected(width.error());
  auto height = args.integer("height", 1, limits.max_side);
  if (!height) return std::unexpected(height.error());
  const auto pixels = static_cast<std::size_t>(*width) * static_cast<std::size_t>(*height);
  if (pixels > limits.max_pixels) return std::unexpected(failed("image too large"));
  auto rgba = base64_arg(args, "rgba", pixels * 4);
  if (!rgba) return std::unexpected(rgba.error());
  // base64_arg sets only an upper bound, so data that is too short is caught here. A 2 by 3 image
  // has 6 pixels and needs exactly 24 bytes.
  if (rgba->size() != pixels * 4)
    return std::unexpected(args.error("expected width * height * 4 bytes for key", "rgba"));
  desktop::RgbaImage image{static_cast<int>(*width), static_cast<int>(*height), std::move(*rgba)};
  return made(*images, call, images->from_pixels(call.caller.window_label, std::move(image)));
}

// The page's image named by "rid".
std::expected<const desktop::RgbaImage*, Error> image_arg(const OperationCall& call) {
  const desktop::PageImages* images = call.targets.images;
  if (images == nullptr) return std::unexpected(not_installed("image"));
  auto rid = call.arguments().integer("rid", 1, INT64_MAX);
  if (!rid) return std::unexpected(rid.error());
  return images->image(call.caller.window_label, *rid);
}

Answer pixels(OperationCall& call) {
  auto image = image_arg(call);
  if (!image) return std::unexpected(image.error());
  // The same form that from_pixels takes as "rgba"; the sides are not in the answer and come from
  // image.size.
  return desktop::base64_encode((*image)->rgba);
}

Answer size(OperationCall& call) {
  auto image = image_arg(call);
  if (!image) return std::unexpected(image.error());
  return json{{"width", (*image)->width}, {"height", (*image)->height}};
}

constexpr Operation kOperations[] = {
    {"image.from_bytes", &from_bytes}, {"image.from_file", &from_file}, {"image.from_pixels", &from_pixels},
    {"image.pixels", &pixels},         {"image.size", &size},
};

}  // namespace

const Kind& image_kind() {
  // Built on the first call and kept, so the reference stays valid for later callers.
  static const Kind kind{"image", "allow-images", kOperations};
  return kind;
}

}  // namespace velquor::bridge

// Images: handles of RGBA images that pages make from encoded bytes, a file
// or pixels, and read back. The work is desktop::PageImages'.
#include "bridge/kinds.hpp"
#include "bridge/operation_targets.hpp"
#include "desktop/page_images.hpp"

namespace velquor::bridge {
namespace {

Answer run(OperationCall& call) {
  desktop::PageImages* images = call.targets.images;
  if (images == nullptr) return std::unexpected(not_installed("image"));
  return images->call(call.name, call.caller.window_label, call.args);
}

constexpr Operation kOperations[] = {
    {"image.from_bytes", &run}, {"image.from_file", &run}, {"image.from_pixels", &run},
    {"image.pixels", &run},     {"image.size", &run},
};

}  // namespace

const Kind& image_kind() {
  static const Kind kind{"image", "allow-images", kOperations};
  return kind;
}

}  // namespace velquor::bridge

#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace velquor::ports {

// Where "image from a file" reads. Pages name a file by a relative path
// inside one directory of the shell's own images (see the implementation);
// nothing outside it is reachable, links are not followed, and the read is
// bounded.
class ImageFiles {
 public:
  virtual ~ImageFiles() = default;
  virtual std::expected<std::vector<std::uint8_t>, std::string> read(std::string_view relative_path,
                                                                     std::size_t max_bytes) = 0;
};

}  // namespace velquor::ports

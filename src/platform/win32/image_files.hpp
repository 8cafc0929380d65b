#pragma once

#include <windows.h>

#include <filesystem>

#include "ports/image_files.hpp"

namespace velquor::platform::win32 {

// Image files that pages may open: only inside `root`, the directory of
// images the user has put there for the site (page-images in the shell's
// folder of the user's local application data). Pages of a remote site must
// not read the user's files, and this is the one place that holds nothing
// but what was put there for them.
//
// Opened as another local user would attack it: the root and every
// component below it are opened in turn without following a reparse point
// (FILE_FLAG_OPEN_REPARSE_POINT), and any that is one (a symbolic link, a
// junction, a mount point) is refused. Each directory is held open without
// delete sharing until the file is read, so none can be renamed or swapped
// for a link in between; and the file's final path must still be the
// root's followed by the name asked for. Paths carry the \\?\ prefix, so a
// name such as "CON" or "aux.png" is a file here, never a device, and the
// file must be a regular disk file no larger than the bound: nothing in its
// place can hang the main loop.
// Threads: main thread (the read is a bounded read of a local file).
class PageImageFiles final : public ports::ImageFiles {
 public:
  explicit PageImageFiles(std::filesystem::path root) : root_(std::move(root)) {}
  std::expected<std::vector<std::uint8_t>, std::string> read(std::string_view relative_path,
                                                             std::size_t max_bytes) override;

  // %LOCALAPPDATA%\ai.velquor.desktop\page-images, or the like for another
  // id; empty when the system does not know the user's folder.
  static std::filesystem::path default_root(std::string_view identifier);

 private:
  std::filesystem::path root_;
};

}  // namespace velquor::platform::win32

#include <algorithm>
#include <limits>
#include <string_view>

#include "base/log_file.hpp"
#include "platform/win32/unique_handle.hpp"

namespace velquor::base::detail {

namespace {

// Only an ordinary file on a disk is written to: not a link, a directory or
// a device or pipe reached through the name.
bool is_plain_file(HANDLE handle) {
  if (::GetFileType(handle) != FILE_TYPE_DISK) return false;
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(handle, &info)) return false;
  constexpr DWORD kNotPlain =
      FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE;
  return (info.dwFileAttributes & kNotPlain) == 0;
}

}  // namespace

void append_line(const std::filesystem::path& file,
                 const std::function<std::string()>& make_line) noexcept {
  try {
    // FILE_APPEND_DATA without FILE_WRITE_DATA makes Windows place every
    // write at the current end of the file in one step, so simultaneous
    // writers never overwrite each other (Wine 8 finds the end and then
    // writes, so there they can). There is no read access to the contents
    // (FILE_READ_ATTRIBUTES only serves the check below), and OPEN_ALWAYS
    // never truncates. Sharing everything lets others read, append to, move
    // or delete the file while this call has it open; a holder that does
    // not share writing makes the open fail, and the line is dropped.
    //
    // FILE_FLAG_OPEN_REPARSE_POINT opens a symbolic link or junction at the
    // name itself instead of its target, and the check then refuses it, so a
    // link planted at the name never sends the line elsewhere. The file is
    // created in the user's own temporary directory and inherits its
    // owner-only access rules.
    const platform::win32::UniqueHandle handle(::CreateFileW(
        file.c_str(), FILE_APPEND_DATA | FILE_READ_ATTRIBUTES,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!handle) return;
    if (!is_plain_file(handle.get())) return;

    const std::string line = make_line();
    std::string_view bytes = line;
    // One WriteFile per line; only a line beyond what one call can take
    // (4 GiB) is written in pieces, each going to the end of the file. A
    // failed write drops the rest of the line.
    while (!bytes.empty()) {
      const auto chunk = static_cast<DWORD>(
          std::min<std::size_t>(bytes.size(), std::numeric_limits<DWORD>::max()));
      DWORD written = 0;
      if (!::WriteFile(handle.get(), bytes.data(), chunk, &written, nullptr) || written == 0)
        return;
      bytes.remove_prefix(written);
    }
  } catch (...) {
    // Out of memory while building the line: the line is lost.
  }
}

}  // namespace velquor::base::detail

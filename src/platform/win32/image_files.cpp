/*
 * Reads one image below a fixed root directory and returns its bytes or a short error text. read()
 * checks the requested name, then opens the root and each further component in turn with
 * open_component(), keeping the directory handles. Once the file is open, final_path() asks the
 * system where root and file really are, and the two must agree before a byte is read.
 * default_root() only computes a location; an empty one is refused by read().
 */
#include "platform/win32/image_files.hpp"

#include <knownfolders.h>
#include <shlobj.h>

#include <optional>
#include <utility>

#include "desktop/images.hpp"
#include "platform/win32/com_objects.hpp"
#include "platform/win32/unique_handle.hpp"
#include "platform/win32/wide_text.hpp"

namespace velquor::platform::win32 {
namespace {

// Long-path form: no name is taken for a device, and no trailing dot or
// space is dropped.
std::wstring long_form(const std::filesystem::path& path) {
  std::wstring text = path.wstring();
  // Windows does not normalise a path that starts with \\?\, so a forward slash left here would
  // count as part of a name, not as a separator.
  for (wchar_t& c : text)
    if (c == L'/') c = L'\\';
  while (text.size() > 3 && text.back() == L'\\') text.pop_back();
  // The prefix must not be added twice, and a share needs its own form: \\server\share becomes
  // \\?\UNC\server\share, while C:\data becomes \\?\C:\data.
  if (text.starts_with(L"\\\\?\\")) return text;
  if (text.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + text.substr(2);
  return L"\\\\?\\" + text;
}

enum class Expect { Directory, File };

// Opens one component as it is, never through a reparse point, shared for
// reading and writing but not for deletion: while it is held, nobody can
// rename, move or replace it.
std::expected<UniqueHandle, std::string> open_component(const std::wstring& path, Expect expect) {
  const DWORD access = expect == Expect::File ? GENERIC_READ : FILE_READ_ATTRIBUTES;
  // CreateFileW opens a directory only with FILE_FLAG_BACKUP_SEMANTICS.
  UniqueHandle handle(CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!handle) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return std::unexpected("no such file");
    return std::unexpected("cannot open the file");
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(handle.get(), &info)) return std::unexpected("cannot open the file");
  if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return std::unexpected("a link is not followed");
  const bool directory = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  if (expect == Expect::Directory && !directory) return std::unexpected("not a directory");
  if (expect == Expect::File && (directory || GetFileType(handle.get()) != FILE_TYPE_DISK))
    return std::unexpected("not a regular file");
  return handle;
}

// On success the call returns the length without the terminating null, so it is below the buffer
// size; otherwise it returns the size needed. 512 characters are tried first, then the size asked
// for; a path that outgrows that too gives nullopt.
std::optional<std::wstring> final_path(HANDLE handle) {
  std::wstring path(512, L'\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    const DWORD length = GetFinalPathNameByHandleW(handle, path.data(), static_cast<DWORD>(path.size()),
                                                   FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0) return std::nullopt;
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    path.resize(length + 1);
  }
  return std::nullopt;
}

bool same_path(std::wstring_view a, std::wstring_view b) {
  return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE) ==
         CSTR_EQUAL;
}

}  // namespace

std::filesystem::path PageImageFiles::default_root(std::string_view identifier) {
  TaskString folder;
  if (FAILED(SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_DEFAULT, nullptr, folder.put()))) return {};
  const std::wstring base = folder.value();
  if (base.empty()) return {};
  return std::filesystem::path(base) / to_wide(identifier) / L"page-images";
}

std::expected<std::vector<std::uint8_t>, std::string> PageImageFiles::read(std::string_view relative_path,
                                                                           std::size_t max_bytes) {
  if (!desktop::is_page_image_path(relative_path)) return std::unexpected("not a page image name");
  if (root_.empty() || !root_.is_absolute()) return std::unexpected("no image directory");
  std::wstring path = long_form(root_);
  auto root = open_component(path, Expect::Directory);
  if (!root) return std::unexpected("no image directory");

  // Every directory on the way stays open until the file has been read.
  std::vector<UniqueHandle> held;
  held.push_back(std::move(*root));
  std::wstring tail;
  std::string_view rest = relative_path;
  // With a/b.png the first pass opens root\a as a directory; the second leaves the loop with path
  // at root\a\b.png and tail at \a\b.png. The last name is opened below, as a file.
  for (;;) {
    const std::size_t slash = rest.find('/');
    const std::wstring name = to_wide(rest.substr(0, slash));
    path += L"\\" + name;
    tail += L"\\" + name;
    if (slash == std::string_view::npos) break;
    auto directory = open_component(path, Expect::Directory);
    if (!directory) return std::unexpected(directory.error());
    held.push_back(std::move(*directory));
    rest = rest.substr(slash + 1);
  }
  auto file = open_component(path, Expect::File);
  if (!file) return std::unexpected(file.error());

  // What was opened is what was named under the root: the system's own
  // record of both, compared.
  const auto root_path = final_path(held.front().get());
  const auto file_path = final_path(file->get());
  if (!root_path || !file_path || !same_path(*file_path, *root_path + tail))
    return std::unexpected("not inside the image directory");

  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file->get(), &size) || size.QuadPart < 0) return std::unexpected("cannot read the file");
  // Compared in 64 bits before the cast to size_t, so a huge size cannot wrap into a small one.
  // Exactly max_bytes still passes.
  if (static_cast<std::uint64_t>(size.QuadPart) > max_bytes) return std::unexpected("file too large");
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size.QuadPart));
  std::size_t got = 0;
  // ReadFile may deliver less than asked, so each pass goes on at got. If the file has shrunk
  // since its size was taken, a read of zero bytes ends the loop and the vector is cut to what
  // arrived.
  while (got < bytes.size()) {
    DWORD read = 0;
    if (!ReadFile(file->get(), bytes.data() + got, static_cast<DWORD>(bytes.size() - got), &read, nullptr) ||
        read == 0)
      break;
    got += read;
  }
  bytes.resize(got);
  return bytes;
}

}  // namespace velquor::platform::win32

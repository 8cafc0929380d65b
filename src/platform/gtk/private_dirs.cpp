#include "platform/gtk/private_dirs.hpp"
#include "platform/posix/unique_fd.hpp"

#include <fcntl.h>
#include <glib/gstdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace velquor::platform::gtk {
namespace {

constexpr mode_t kPrivateDir = 0700;
constexpr mode_t kPrivateFile = 0600;

using Fd = platform::UniqueFd;

std::string failure(const std::filesystem::path& path, std::string_view what, int error) {
  return std::string(what) + " " + path.string() + ": " + std::strerror(error);
}

// Checks what an open descriptor refers to and gives it `mode`. `is_kind`
// tells the expected file type.
std::expected<void, std::string> tighten(int fd, const std::filesystem::path& path,
                                         bool (*is_kind)(mode_t), const char* kind, mode_t mode) {
  struct stat status {};
  if (::fstat(fd, &status) != 0) return std::unexpected(failure(path, "cannot inspect", errno));
  if (!is_kind(status.st_mode)) return std::unexpected(path.string() + " is not a " + kind);
  if (status.st_uid != ::geteuid())
    return std::unexpected(path.string() + " belongs to another user");
  if ((status.st_mode & 07777) != mode && ::fchmod(fd, mode) != 0)
    return std::unexpected(failure(path, "cannot make private", errno));
  return {};
}

bool is_dir(mode_t mode) { return S_ISDIR(mode); }
bool is_regular(mode_t mode) { return S_ISREG(mode); }

// A symbolic link at the name makes O_NOFOLLOW fail with ELOOP (or
// ENOTDIR together with O_DIRECTORY); say so plainly.
std::string open_failure(const std::filesystem::path& path, int error) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode))
    return path.string() + " is a symbolic link";
  return failure(path, "cannot open", error);
}

}  // namespace

std::expected<std::filesystem::path, std::string> make_private_profile_dir(
    const std::filesystem::path& base, std::string_view identifier) {
  // The XDG base directories themselves are ordinary parts of the home
  // directory; they are made when missing but otherwise left as they are.
  if (g_mkdir_with_parents(base.c_str(), kPrivateDir) != 0)
    return std::unexpected(failure(base, "cannot create", errno));
  const std::filesystem::path dir = base / identifier;
  if (::mkdir(dir.c_str(), kPrivateDir) != 0 && errno != EEXIST)
    return std::unexpected(failure(dir, "cannot create", errno));
  Fd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (fd.get() < 0) return std::unexpected(open_failure(dir, errno));
  if (auto tightened = tighten(fd.get(), dir, &is_dir, "directory", kPrivateDir); !tightened)
    return std::unexpected(tightened.error());
  return dir;
}

std::expected<void, std::string> make_private_file(const std::filesystem::path& file) {
  // Read-only is enough to change the mode, and works on a file the user
  // made read-only. O_NONBLOCK: a FIFO at the name must not hold the start.
  constexpr int kFlags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
  {
    Fd fd(::open(file.c_str(), kFlags | O_CREAT, kPrivateFile));
    if (fd.get() < 0) return std::unexpected(open_failure(file, errno));
    if (auto tightened = tighten(fd.get(), file, &is_regular, "regular file", kPrivateFile);
        !tightened)
      return std::unexpected(tightened.error());
  }
  for (const char* suffix : {"-journal", "-wal", "-shm"}) {
    std::filesystem::path sibling = file;
    sibling += suffix;
    Fd fd(::open(sibling.c_str(), kFlags));
    if (fd.get() < 0) {
      if (errno == ENOENT) continue;
      return std::unexpected(open_failure(sibling, errno));
    }
    if (auto tightened = tighten(fd.get(), sibling, &is_regular, "regular file", kPrivateFile);
        !tightened)
      return std::unexpected(tightened.error());
  }
  return {};
}

}  // namespace velquor::platform::gtk

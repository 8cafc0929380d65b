#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "base/log_file.hpp"
#include "platform/posix/unique_fd.hpp"

namespace velquor::base::detail {

namespace {

using Fd = platform::UniqueFd;

void write_all(int fd, std::string_view bytes) {
  // A short write continues at the end of the file; an error (EAGAIN
  // included, the descriptor being non-blocking) drops the rest of the
  // line, as the log never retries.
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

// The log lives in a directory every local user can write to, so whatever
// sits at its name may have been put there by someone else. Only a regular
// file of this user is written to. A log left readable to others (by an
// older version) is made the user's alone before anything more goes in.
bool is_own_regular_file(int fd) {
  struct stat status {};
  if (::fstat(fd, &status) != 0) return false;
  if (!S_ISREG(status.st_mode) || status.st_uid != ::geteuid()) return false;
  if ((status.st_mode & 077) != 0 && ::fchmod(fd, status.st_mode & 0700) != 0) return false;
  return true;
}

}  // namespace

void append_line(const std::filesystem::path& file,
                 const std::function<std::string()>& make_line) noexcept {
  try {
    // O_APPEND makes every write land at the end of the file as it is at
    // that moment, so lines of simultaneous writers never overwrite each
    // other. O_NOFOLLOW refuses a symbolic link planted at the name (the
    // line would go to the link's target), O_NONBLOCK keeps a FIFO planted
    // there from holding the caller in open(). A new file is the user's
    // alone: the log says which symbols the user looks at.
    Fd fd(::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                 0600));
    if (fd.get() < 0) return;
    if (!is_own_regular_file(fd.get())) return;
    write_all(fd.get(), make_line());
  } catch (...) {
    // Out of memory while building the line: the line is lost.
  }
}

}  // namespace velquor::base::detail

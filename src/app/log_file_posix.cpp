#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "app/log_file.hpp"

namespace velquor::app::detail {

namespace {

// Closes a file descriptor on scope exit.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

void write_all(int fd, std::string_view bytes) {
  // A short write continues at the end of the file; an error drops the rest
  // of the line, as the log never retries.
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace

void append_line(const std::filesystem::path& file,
                 const std::function<std::string()>& make_line) noexcept {
  try {
    // O_APPEND makes every write land at the end of the file as it is at
    // that moment, so lines of simultaneous writers never overwrite each
    // other.
    Fd fd(::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644));
    if (fd.get() < 0) return;
    write_all(fd.get(), make_line());
  } catch (...) {
    // Out of memory while building the line: the line is lost.
  }
}

}  // namespace velquor::app::detail

#include "app/debug_log.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/system_services.hpp"

namespace velquor::app {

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

std::string DebugLog::format_line(std::chrono::system_clock::time_point when,
                                  std::string_view message) {
  using namespace std::chrono;
  const auto since_epoch = when.time_since_epoch();
  const long long seconds =
      since_epoch.count() < 0 ? 0 : duration_cast<std::chrono::seconds>(since_epoch).count();
  std::string line;
  line.reserve(message.size() + 24);
  line += '[';
  line += std::to_string(seconds);
  line += "] ";
  line += message;
  line += '\n';
  return line;
}

void DebugLog::write(std::string_view message) const noexcept {
  try {
    const auto dir = system_.temp_dir();
    if (!dir) return;
    const auto path = *dir / kDebugLogFileName;
    Fd fd(::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644));
    if (fd.get() < 0) return;
    write_all(fd.get(), format_line(system_.now(), message));
  } catch (...) {
    // Out of memory while building the path or line: the message is lost.
  }
}

}  // namespace velquor::app

/*
 * Answers in two steps whether the web-process sandbox can start. start() either settles the
 * answer as false at once or leaves a running bubblewrap child with a deadline, and works() later
 * polls that child and stores the result. Once there is an answer no child is left, so a probe
 * with neither has been moved from.
 */
#include "platform/gtk/sandbox_probe.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <glib.h>

#include <chrono>
#include <cstring>
#include <string_view>
#include <thread>
#include <utility>

namespace velquor::platform::gtk {
namespace {

long long now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

constexpr long long kLimitMs = 2000;

}  // namespace

SandboxProbe SandboxProbe::start() {
  SandboxProbe probe;
  // The engine puts the sandbox's D-Bus proxy sockets under the runtime
  // directory, and a socket's path must fit in sun_path; with a longer
  // directory the web process cannot start at all.
  const std::string_view proxy_socket = "/webkitgtk/bus-proxy-XXXXXX";
  // With the 108-byte sun_path of Linux and the 27 characters added here, a directory of 80 passes
  // (107 plus the ending NUL) and one of 81 fails.
  if (std::strlen(g_get_user_runtime_dir()) + proxy_socket.size() >= sizeof(sockaddr_un{}.sun_path)) {
    probe.answer_ = false;
    return probe;
  }

  // The engine looks bubblewrap up on PATH as well. A new user namespace is
  // what fails on locked-down kernels; the other namespaces come with it.
  char bwrap[] = "bwrap";
  char* argv[] = {bwrap,
                  const_cast<char*>("--ro-bind"), const_cast<char*>("/"), const_cast<char*>("/"),
                  const_cast<char*>("--unshare-user-try"), const_cast<char*>("--unshare-pid"),
                  const_cast<char*>("--unshare-ipc"), const_cast<char*>("--unshare-uts"),
                  const_cast<char*>("--die-with-parent"), const_cast<char*>("true"), nullptr};

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t child = -1;
  const int spawned = posix_spawnp(&child, bwrap, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    probe.answer_ = false;
    return probe;
  }
  probe.child_ = child;
  probe.deadline_ms_ = now_ms() + kLimitMs;
  return probe;
}

// The source is left without child or answer, so its destructor cannot kill the process this probe
// now owns.
SandboxProbe::SandboxProbe(SandboxProbe&& other) noexcept
    : child_(std::exchange(other.child_, -1)),
      answer_(std::exchange(other.answer_, std::nullopt)),
      deadline_ms_(other.deadline_ms_) {}

SandboxProbe& SandboxProbe::operator=(SandboxProbe&& other) noexcept {
  if (this != &other) {
    end_child();
    child_ = std::exchange(other.child_, -1);
    answer_ = std::exchange(other.answer_, std::nullopt);
    deadline_ms_ = other.deadline_ms_;
  }
  return *this;
}

SandboxProbe::~SandboxProbe() { end_child(); }

// A result of 0 means the child still runs: it is killed, then waited for so that no zombie stays.
// A child that has already exited is reaped by the first call.
void SandboxProbe::end_child() {
  if (child_ < 0) return;
  int status = 0;
  if (waitpid(child_, &status, WNOHANG) == 0) {
    kill(child_, SIGKILL);
    waitpid(child_, &status, 0);
  }
  child_ = -1;
}

bool SandboxProbe::works() {
  if (answer_) return *answer_;
  if (child_ < 0) return false;  // moved from
  int status = 0;
  for (;;) {
    // Polled before the deadline is checked, so a child that finished in time still counts when
    // works() is first called three seconds after start().
    const pid_t done = waitpid(child_, &status, WNOHANG);
    if (done == child_) {
      child_ = -1;
      // Death by a signal counts as failure, as does any non-zero exit.
      answer_ = WIFEXITED(status) && WEXITSTATUS(status) == 0;
      return *answer_;
    }
    if (done < 0 || now_ms() >= deadline_ms_) {
      end_child();
      answer_ = false;
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

}  // namespace velquor::platform::gtk

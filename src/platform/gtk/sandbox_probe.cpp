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

namespace velquor::platform::gtk {

bool sandbox_works() {
  // The engine puts the sandbox's D-Bus proxy sockets under the runtime
  // directory, and a socket's path must fit in sun_path; with a longer
  // directory the web process cannot start at all.
  const std::string_view proxy_socket = "/webkitgtk/bus-proxy-XXXXXX";
  if (std::strlen(g_get_user_runtime_dir()) + proxy_socket.size() >= sizeof(sockaddr_un{}.sun_path))
    return false;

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
  if (spawned != 0) return false;

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  int status = 0;
  for (;;) {
    const pid_t done = waitpid(child, &status, WNOHANG);
    if (done == child) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (done < 0) return false;
    if (std::chrono::steady_clock::now() >= deadline) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace velquor::platform::gtk

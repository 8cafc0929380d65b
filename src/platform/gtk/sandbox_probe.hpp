#pragma once

#include <sys/types.h>

#include <optional>

namespace velquor::platform::gtk {

// Whether the engine's web-process sandbox can start on this machine: the
// user's runtime directory is short enough for the sandbox's sockets, and
// bubblewrap runs once with the namespaces the engine asks for, within two
// seconds.
//
// Started as early as the program can, so that bubblewrap runs while the
// start sequence does its other steps, and asked for its answer once, just
// before the first web process. A probe that is let go unasked (a later
// launch that hands over and ends) ends its bubblewrap and reaps it.
//
// Threads: one thread.
class SandboxProbe {
 public:
  static SandboxProbe start();
  SandboxProbe(SandboxProbe&& other) noexcept;
  SandboxProbe& operator=(SandboxProbe&& other) noexcept;
  SandboxProbe(const SandboxProbe&) = delete;
  SandboxProbe& operator=(const SandboxProbe&) = delete;
  ~SandboxProbe();

  // Waits for bubblewrap (at most until two seconds after start()) and
  // tells; later calls give the same answer at once.
  bool works();

 private:
  SandboxProbe() = default;
  void end_child();

  pid_t child_ = -1;
  std::optional<bool> answer_;
  long long deadline_ms_ = 0;  // CLOCK_MONOTONIC, for the child
};

}  // namespace velquor::platform::gtk

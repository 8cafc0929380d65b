#pragma once

#include "ports/exit_request.hpp"

namespace velquor::platform::gtk {

// The GTK main loop and the one way out of it.
//
// Threads: main thread only.
class GtkEventLoop final : public ports::ExitRequest {
 public:
  // Runs the loop until an exit is requested; returns the requested status.
  int run();

  // Ends the loop after the current event with this status. Outside the
  // loop the process exits at once.
  void request_exit(int status) override;

 private:
  int status_ = 0;
  bool running_ = false;
};

}  // namespace velquor::platform::gtk

/*
 * Runs the GTK main loop and hands the status given to request_exit() back to run()'s caller.
 */
#include "platform/gtk/gtk_event_loop.hpp"

#include <gtk/gtk.h>

#include <cstdlib>

namespace velquor::platform::gtk {

int GtkEventLoop::run() {
  running_ = true;
  gtk_main();
  running_ = false;
  return status_;
}

void GtkEventLoop::request_exit(int status) {
  if (!running_) std::exit(status);
  status_ = status;
  gtk_main_quit();
}

}  // namespace velquor::platform::gtk

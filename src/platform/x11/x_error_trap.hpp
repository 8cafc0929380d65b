#pragma once

#include <X11/Xlib.h>

namespace velquor::platform::x11 {

// Catches the X protocol errors of one display while it exists, instead of
// letting Xlib's handler end the process. Errors of other displays go to the
// handler that was installed before. The previous handler is restored on
// destruction.
//
// Xlib keeps one error handler per process, so traps must not overlap and are
// used on the main thread only, around a request and the XSync that collects
// its reply.
class XErrorTrap {
 public:
  explicit XErrorTrap(Display* display);
  ~XErrorTrap();
  XErrorTrap(const XErrorTrap&) = delete;
  XErrorTrap& operator=(const XErrorTrap&) = delete;

  // Sends every pending request and waits for the server's answers, then
  // returns the first error code caught since the last call (Success if none)
  // and forgets it.
  int sync_and_take();

 private:
  static int on_error(Display* display, XErrorEvent* event);

  Display* display_;
  int (*previous_)(Display*, XErrorEvent*) = nullptr;
  int first_error_ = Success;
  XErrorTrap* outer_ = nullptr;
};

}  // namespace velquor::platform::x11

/*
 * Routes Xlib errors through one static handler to the trap g_active points at. Each trap saves
 * the earlier handler and trap, and puts both back when destroyed.
 */
#include "platform/x11/x_error_trap.hpp"

#include <utility>

namespace velquor::platform::x11 {

namespace {
// The trap Xlib's process-wide handler reports to.
XErrorTrap* g_active = nullptr;
}  // namespace

XErrorTrap::XErrorTrap(Display* display) : display_(display), outer_(g_active) {
  XSync(display_, False);  // errors of earlier requests are not this trap's
  g_active = this;
  previous_ = XSetErrorHandler(&XErrorTrap::on_error);
}

XErrorTrap::~XErrorTrap() {
  // Errors of requests still in flight must arrive while on_error is installed; after the restore
  // they would reach the previous handler.
  XSync(display_, False);
  XSetErrorHandler(previous_);
  g_active = outer_;
}

int XErrorTrap::sync_and_take() {
  XSync(display_, False);
  return std::exchange(first_error_, Success);
}

int XErrorTrap::on_error(Display* display, XErrorEvent* event) {
  XErrorTrap* trap = g_active;
  if (trap == nullptr || display != trap->display_) {
    return trap != nullptr && trap->previous_ != nullptr ? trap->previous_(display, event) : 0;
  }
  if (trap->first_error_ == Success) trap->first_error_ = event->error_code;
  return 0;
}

}  // namespace velquor::platform::x11

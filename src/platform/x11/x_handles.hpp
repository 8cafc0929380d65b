#pragma once

// Owning handles for the Xlib values this folder keeps. Each is released by a
// destructor; nothing in this folder frees one by hand.

#include <X11/XKBlib.h>
#include <X11/Xlib.h>

#include <memory>

namespace velquor::platform::x11 {

struct DisplayClose {
  void operator()(Display* display) const { XCloseDisplay(display); }
};
// A client connection to the X server. Closing it also drops every grab the
// connection holds.
using DisplayPtr = std::unique_ptr<Display, DisplayClose>;

struct KeyboardFree {
  void operator()(XkbDescPtr keyboard) const { XkbFreeKeyboard(keyboard, 0, True); }
};
// A keyboard description fetched with XkbGetMap / XkbGetNames.
using KeyboardPtr = std::unique_ptr<XkbDescRec, KeyboardFree>;

}  // namespace velquor::platform::x11

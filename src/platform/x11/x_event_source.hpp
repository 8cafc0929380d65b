#pragma once

#include <X11/Xlib.h>
#include <glib.h>

#include <functional>
#include <memory>

#include "platform/glib/glib_handles.hpp"

namespace velquor::platform::x11 {

// Services one Xlib connection from the GLib main loop: a source on the
// connection's file descriptor that hands every queued event to `on_event`.
// It also looks at Xlib's own queue, so events that Xlib already read while
// answering a request are never left waiting for the next byte on the socket.
//
// Threads: attached to the default main context; created, destroyed and
// called back on the main thread. `on_event` must not destroy this source.
// Exceptions thrown by `on_event` are caught and logged.
class XEventSource {
 public:
  using OnEvent = std::function<void(const XEvent&)>;

  XEventSource(Display* display, OnEvent on_event);
  ~XEventSource() = default;  // detaches the source
  XEventSource(const XEventSource&) = delete;
  XEventSource& operator=(const XEventSource&) = delete;

 private:
  struct Source;
  static gboolean prepare(GSource* source, gint* timeout);
  static gboolean check(GSource* source);
  static gboolean dispatch(GSource* source, GSourceFunc, gpointer);

  Display* display_;
  OnEvent on_event_;
  AttachedSource source_;
};

}  // namespace velquor::platform::x11

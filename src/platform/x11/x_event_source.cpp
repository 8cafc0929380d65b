/*
 * Plugs an Xlib connection into the GLib main loop as a custom GSource. The loop calls prepare
 * before it polls and check afterwards; when either finds events pending, dispatch drains them
 * into on_event_.
 */
#include "platform/x11/x_event_source.hpp"

#include "base/exception_barrier.hpp"

namespace velquor::platform::x11 {

// GLib allocates this whole block but hands it around as a GSource pointer, so base must stay the
// first member for the casts to hold.
struct XEventSource::Source {
  GSource base;
  XEventSource* owner;
};

gboolean XEventSource::prepare(GSource* source, gint* timeout) {
  *timeout = -1;
  // XPending also flushes requests that are still buffered.
  return XPending(reinterpret_cast<Source*>(source)->owner->display_) > 0;
}

gboolean XEventSource::check(GSource* source) {
  return XPending(reinterpret_cast<Source*>(source)->owner->display_) > 0;
}

gboolean XEventSource::dispatch(GSource* source, GSourceFunc, gpointer) {
  XEventSource* owner = reinterpret_cast<Source*>(source)->owner;
  while (XPending(owner->display_) > 0) {
    XEvent event;
    XNextEvent(owner->display_, &event);
    // Guarded per event, so an exception does not unwind through GLib's C frames and the events
    // behind it are still delivered.
    base::guarded("global shortcut", [&] { owner->on_event_(event); });
  }
  return G_SOURCE_CONTINUE;
}

XEventSource::XEventSource(Display* display, OnEvent on_event)
    : display_(display), on_event_(std::move(on_event)) {
  static GSourceFuncs funcs{&XEventSource::prepare, &XEventSource::check, &XEventSource::dispatch,
                            nullptr, nullptr, nullptr};
  source_.reset(g_source_new(&funcs, sizeof(Source)));
  reinterpret_cast<Source*>(source_.get())->owner = this;
  g_source_set_name(source_.get(), "velquor X11 shortcuts");
  g_source_add_unix_fd(source_.get(), ConnectionNumber(display_),
                       static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR));
  g_source_attach(source_.get(), nullptr);
}

}  // namespace velquor::platform::x11

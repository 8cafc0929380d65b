#pragma once

#include <string>
#include <string_view>

namespace velquor::platform::gtk {

// The activation token of the request being handled right now on this
// thread: the token a Wayland compositor (or, as a startup id, an X11 window
// manager) handed over with a notification click, a later launch or a tray
// click, which entitles the shell to bring a window to the front.
//
// The platform code that receives such a request opens a scope around the
// call into the core; the first Focus that the core queues during that call
// takes the token along (GtkWindowHost), so the core never sees it. A token
// is good for one activation, so take() hands it out once. Scopes nest; the
// inner one hides the outer one until it ends.
//
// Threads: per thread. Requests are handled on the main thread, so a Focus
// queued from any other thread finds no token and presents without one.
class ActivationScope {
 public:
  explicit ActivationScope(std::string token);
  ~ActivationScope();
  ActivationScope(const ActivationScope&) = delete;
  ActivationScope& operator=(const ActivationScope&) = delete;

  // The current scope's token, once; empty without a scope, after the first
  // take() and when the request came without a token.
  static std::string take();

 private:
  std::string token_;
  ActivationScope* outer_;
};

}  // namespace velquor::platform::gtk

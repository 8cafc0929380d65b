#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <string>

#include "app/config.hpp"
#include "app/shell.hpp"
#include "platform/glib/glib_handles.hpp"
#include "platform/gtk/web_profile.hpp"
#include "platform/window_host.hpp"
#include "windows/reload_budget.hpp"

namespace velquor::platform::gtk {

// One of the shell's four top-level windows: a GtkWindow holding one web view
// of the shared profile, built from its row of the window table.
//
// It turns the window's events into shell calls: a close request asks the
// shell (which hides the window and keeps it), and a request for a new
// window (window.open, a target="_blank" link the page script did not catch)
// is handed to the shell's external opener instead of making a window.
// When the web process behind the window dies (a crash, or the engine's
// memory limit), the window reloads its page, at most three times a minute;
// the shell's records of what the window shows stay as they were.
//
// Threads: main thread only. Not movable: GTK signal handlers point at it.
class ShellWindow {
 public:
  // `related` is the view whose web process this one should share, or null
  // for the first window. `on_destroyed` runs if GTK ever destroys the
  // window (only when the shell allows a close).
  ShellWindow(const app::WindowConfig& row, app::Shell& shell, const WebProfile& profile,
              GdkPixbuf* icon, WebKitWebView* related, std::function<void()> on_destroyed);
  ~ShellWindow();
  ShellWindow(const ShellWindow&) = delete;
  ShellWindow& operator=(const ShellWindow&) = delete;

  const std::string& label() const { return label_; }
  WebKitWebView* view() const { return view_.get(); }

  // Carries out one window operation. Failures are swallowed by design.
  void apply(const WindowOp& op);

 private:
  static gboolean on_delete_event(GtkWidget* widget, GdkEvent* event, gpointer self);
  static void on_destroy(GtkWidget* widget, gpointer self);
  static GtkWidget* on_create(WebKitWebView* view, WebKitNavigationAction* action, gpointer self);
  static gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self);
  static void on_web_process_terminated(WebKitWebView* view,
                                        WebKitWebProcessTerminationReason reason, gpointer self);

  void open_externally(WebKitNavigationAction* action);
  void present_as_active();
  void recover_from(WebKitWebProcessTerminationReason reason);

  std::string label_;
  app::Shell& shell_;
  std::function<void()> on_destroyed_;
  GObjectPtr<GtkWindow> window_;
  GObjectPtr<WebKitWebView> view_;
  windows::ReloadBudget reload_budget_;
  SignalConnection delete_event_;
  SignalConnection destroy_;
  SignalConnection create_;
  SignalConnection decide_policy_;
  SignalConnection web_process_terminated_;
};

}  // namespace velquor::platform::gtk

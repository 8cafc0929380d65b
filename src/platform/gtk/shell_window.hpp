#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/config.hpp"
#include "app/shell.hpp"
#include "platform/glib/glib_handles.hpp"
#include "platform/gtk/web_profile.hpp"
#include "ports/window_host.hpp"
#include "platform/gtk/unreachable_page.hpp"
#ifdef GDK_WINDOWING_X11
#include "platform/gtk/x11_server_time.hpp"
#endif
#include "windows/reload_budget.hpp"

namespace velquor::platform::gtk {

// One of the shell's four top-level windows: a GtkWindow holding one web view
// of the shared profile, built from its row of the window table.
//
// It turns the window's events into shell calls: a close request asks the
// shell (which hides the window and keeps it). A request for a new window
// from the engine (a form or link aimed at a new window, a popup) is refused
// whichever frame made it: the engine does not say which, and the page API
// already sends the top document's new-window links and window.open to the
// desktop's opener, through the access check. A file or address dropped on
// the window does not navigate it.
// When the web process behind the window dies (a crash, or the engine's
// memory limit), the window loads its page again, at most three times a
// minute; the shell's records of what the window shows stay as they were.
// The window whose view the others are related to reloads in place. Any
// other window gets a new view, related to that one's, which loads the page
// the old view showed: the engine starts a reloading view in a web process
// of its own, while a new related view joins its anchor's process, so
// after a crash the four windows share one web process again.
//
// Threads: main thread only. Not movable: GTK signal handlers point at it.
class ShellWindow {
 public:
  // The view whose web process this window's view should share: the first
  // window's, looked up anew each time. Returns null while there is none
  // (when the first window itself is made).
  using RelatedView = std::function<WebKitWebView*()>;
  // `on_destroyed` runs if GTK ever destroys the window (only when the
  // shell allows a close). `profile` must outlive the window. `icon` is the
  // window's icon as the items of _NET_WM_ICON, set on an X11 window when it
  // is realized (see platform/x11/window_icon.hpp).
  ShellWindow(const base::WindowConfig& row, app::Shell& shell, const WebProfile& profile,
              std::vector<unsigned long> icon, RelatedView related,
              std::function<void()> on_destroyed);
  ~ShellWindow();
  ShellWindow(const ShellWindow&) = delete;
  ShellWindow& operator=(const ShellWindow&) = delete;

  const std::string& label() const { return label_; }
  // The window's current view. A new one after its web process died (see
  // above): it is added to the same toplevel, whose "add" signal tells
  // holders of the old view.
  WebKitWebView* view() const { return view_.get(); }
  // Whether the user clicked or typed in this window in the last few
  // seconds, as the display server reported it (no page can fake that).
  bool had_recent_user_input() const;

  // Carries out one window operation. Failures are swallowed by design.
  // `activation_token` is the token that came with the request behind a
  // Focus, or empty.
  void apply(const ports::WindowOp& op, const std::string& activation_token = {});

  // Loads the start page of a window whose row defers it (StartLoad), once;
  // nothing for any other. Every operation on the window does this first.
  void load_start_page();
  // Runs `done` once, when this window's page first finishes loading,
  // whether it loaded or failed.
  void on_first_load(std::function<void()> done) { first_load_ = std::move(done); }

 private:
  static gboolean on_delete_event(GtkWidget* widget, GdkEvent* event, gpointer self);
  static void on_destroy(GtkWidget* widget, gpointer self);
  static void on_realize(GtkWidget* widget, gpointer self);
  static GtkWidget* on_create(WebKitWebView* view, WebKitNavigationAction* action, gpointer self);
  static gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self);
  static void on_web_process_terminated(WebKitWebView* view,
                                        WebKitWebProcessTerminationReason reason, gpointer self);
  static gboolean on_user_input(GtkWidget* widget, GdkEvent* event, gpointer self);
  static void on_drag_data_received(GtkWidget* widget, GdkDragContext* context, int x, int y,
                                    GtkSelectionData* data, guint info, guint time, gpointer self);

  static gboolean on_rebuild(gpointer self);
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);

  static bool is_new_window_click(WebKitNavigationAction* action);
  bool is_drop_navigation(WebKitNavigationAction* action) const;
  void present_as_active(const std::string& activation_token);
  // Drops a focus still waiting for the X server's time.
  void cancel_pending_focus();
  void recover_from(WebKitWebProcessTerminationReason reason);
  // Whether this window's page keeps its timers' pace while hidden.
  HiddenPace hidden_pace() const;
  // Puts `view` (a floating or owned reference) into the window and
  // connects its signals.
  void attach_view(WebKitWebView* view);
  // Disconnects the current view's signals.
  void disconnect_view();
  // Disconnects and removes the current view, and lets it go.
  void release_view();
  void rebuild_view();

  std::string label_;
  app::Shell& shell_;
  const WebProfile& profile_;
  std::vector<unsigned long> icon_;
  RelatedView related_;
  std::string start_address_;
  std::string shown_;  // the address the window's page last committed to
  bool start_pending_ = false;
  // A deferred start page (StartLoad::AfterFirstWindow) is loading: the
  // scripts meant for it wait until it has loaded, so that they run in it
  // and not in the view's initial empty document.
  bool start_later_ = false;
  bool start_loading_ = false;
  std::vector<std::string> waiting_scripts_;
  std::function<void()> first_load_;
  std::function<void()> on_destroyed_;
  SourceId rebuild_source_;
  GObjectPtr<GtkWindow> window_;
  GObjectPtr<WebKitWebView> view_;
  windows::ReloadBudget reload_budget_;
  std::chrono::steady_clock::time_point last_input_{};
  // What was last dropped on the view and when: a navigation to one of these
  // addresses right after the drop is the engine acting on the drop.
  std::vector<std::string> dropped_;
  std::chrono::steady_clock::time_point dropped_at_{};
  SignalConnection delete_event_;
  SignalConnection destroy_;
  SignalConnection realize_;
  SignalConnection create_;
  SignalConnection load_changed_;
  SignalConnection decide_policy_;
  SignalConnection web_process_terminated_;
  // Declared after view_, so it goes before the view it watches.
  std::unique_ptr<UnreachablePage> unreachable_page_;
  SignalConnection button_press_;
  SignalConnection key_press_;
  SignalConnection drag_data_received_;
#ifdef GDK_WINDOWING_X11
  X11ServerTime server_time_;
#endif
};

}  // namespace velquor::platform::gtk

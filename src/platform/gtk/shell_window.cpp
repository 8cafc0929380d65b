#include "platform/gtk/shell_window.hpp"

#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>

#include "platform/x11/window_icon.hpp"
#endif
#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif

#include <chrono>
#include <cstdio>
#include <type_traits>
#include <utility>
#include <variant>

#include "base/exception_barrier.hpp"
#include "base/start_timeline.hpp"
#include "base/window_labels.hpp"

namespace velquor::platform::gtk {
namespace {

void apply_geometry(GtkWindow* window, const base::WindowConfig& row) {
  gtk_window_set_title(window, row.title.c_str());
  // For a maximised window these are the size and place it restores to.
  gtk_window_set_default_size(window, row.inner.width, row.inner.height);
  GdkGeometry limits{};
  limits.min_width = row.min_inner.width;
  limits.min_height = row.min_inner.height;
  gtk_window_set_geometry_hints(window, nullptr, &limits, GDK_HINT_MIN_SIZE);
  if (row.placement == base::Placement::Centred) gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  if (row.start_state == base::StartState::Maximised) gtk_window_maximize(window);
}

// How long a click or key press counts as the gesture behind what a page
// does next.
constexpr auto kGestureWindow = std::chrono::seconds(5);
// How long after a drop the engine's navigation to the dropped address may
// follow.
constexpr auto kDropWindow = std::chrono::seconds(3);

}  // namespace

ShellWindow::ShellWindow(const base::WindowConfig& row, app::Shell& shell, const WebProfile& profile,
                         std::vector<unsigned long> icon, RelatedView related,
                         std::function<void()> on_destroyed)
    : label_(row.label),
      shell_(shell),
      profile_(profile),
      icon_(std::move(icon)),
      related_(std::move(related)),
      start_address_(row.start_address),
      on_destroyed_(std::move(on_destroyed)),
      reload_budget_([] { return std::chrono::steady_clock::now(); }) {
  window_ = GObjectPtr<GtkWindow>::retain(GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL)));
  GtkWindow* window = window_.get();
  apply_geometry(window, row);
  realize_ =
      SignalConnection(window, "realize", G_CALLBACK(&ShellWindow::on_realize), this, G_CONNECT_AFTER);
  delete_event_ = SignalConnection(window, "delete-event", G_CALLBACK(&ShellWindow::on_delete_event), this);
  destroy_ = SignalConnection(window, "destroy", G_CALLBACK(&ShellWindow::on_destroy), this);

  // A related view shares the first view's web process, which keeps the
  // memory of four windows low.
  attach_view(profile.make_view(related_ ? related_() : nullptr, hidden_pace()));
  start_pending_ = true;
  start_later_ = row.start_load == base::StartLoad::AfterFirstWindow;
  if (!start_later_) load_start_page();
  if (row.visibility == base::Visibility::Visible) gtk_widget_show(GTK_WIDGET(window));
}

HiddenPace ShellWindow::hidden_pace() const {
  return base::keeps_pace_when_hidden(label_) ? HiddenPace::Kept : HiddenPace::Throttled;
}

void ShellWindow::attach_view(WebKitWebView* view) {
  view_ = GObjectPtr<WebKitWebView>::retain(view);
  gtk_container_add(GTK_CONTAINER(window_.get()), GTK_WIDGET(view_.get()));
  gtk_widget_show(GTK_WIDGET(view_.get()));
  // Connected before the window's own handlers, so a 5xx answer is turned
  // into the unreachable page before any other response decision.
  unreachable_page_ = std::make_unique<UnreachablePage>(view_.get(), label_, shell_.config().local_origin);
  create_ = SignalConnection(view_.get(), "create", G_CALLBACK(&ShellWindow::on_create), this);
  load_changed_ = SignalConnection(view_.get(), "load-changed", G_CALLBACK(&ShellWindow::on_load_changed), this);
  decide_policy_ =
      SignalConnection(view_.get(), "decide-policy", G_CALLBACK(&ShellWindow::on_decide_policy), this);
  web_process_terminated_ = SignalConnection(view_.get(), "web-process-terminated",
                                             G_CALLBACK(&ShellWindow::on_web_process_terminated), this);
  button_press_ =
      SignalConnection(view_.get(), "button-press-event", G_CALLBACK(&ShellWindow::on_user_input), this);
  key_press_ = SignalConnection(view_.get(), "key-press-event", G_CALLBACK(&ShellWindow::on_user_input), this);
  drag_data_received_ = SignalConnection(view_.get(), "drag-data-received",
                                         G_CALLBACK(&ShellWindow::on_drag_data_received), this);
}

void ShellWindow::disconnect_view() {
  create_.disconnect();
  load_changed_.disconnect();
  decide_policy_.disconnect();
  web_process_terminated_.disconnect();
  button_press_.disconnect();
  key_press_.disconnect();
  drag_data_received_.disconnect();
}

void ShellWindow::release_view() {
  disconnect_view();
  unreachable_page_.reset();
  profile_.release_view(view_.get());
  gtk_container_remove(GTK_CONTAINER(window_.get()), GTK_WIDGET(view_.get()));
  view_.reset();
}

ShellWindow::~ShellWindow() {
  cancel_pending_focus();
  delete_event_.disconnect();
  destroy_.disconnect();
  disconnect_view();
  // Destroying the toplevel releases GTK's own reference and the view inside
  // it; the handles here then drop the last references.
  gtk_widget_destroy(GTK_WIDGET(window_.get()));
}

void ShellWindow::load_start_page() {
  if (!std::exchange(start_pending_, false)) return;
  start_loading_ = start_later_;
  webkit_web_view_load_uri(view_.get(), start_address_.c_str());
}

void ShellWindow::apply(const ports::WindowOp& op, const std::string& activation_token) {
  // A window is never used before its start page: a script meant for a
  // page would otherwise run in the view's initial empty document.
  load_start_page();
  GtkWindow* window = window_.get();
  std::visit(
      [&](const auto& operation) {
        using Op = std::decay_t<decltype(operation)>;
        if constexpr (std::is_same_v<Op, ports::Show>) {
          gtk_widget_show(GTK_WIDGET(window));
        } else if constexpr (std::is_same_v<Op, ports::Hide>) {
          cancel_pending_focus();
          gtk_widget_hide(GTK_WIDGET(window));
        } else if constexpr (std::is_same_v<Op, ports::Unminimize>) {
          gtk_window_deiconify(window);
        } else if constexpr (std::is_same_v<Op, ports::Focus>) {
          present_as_active(activation_token);
        } else if constexpr (std::is_same_v<Op, ports::SetTitle>) {
          gtk_window_set_title(window, operation.title.c_str());
        } else if constexpr (std::is_same_v<Op, ports::EvalScript>) {
          if (start_loading_) {
            waiting_scripts_.push_back(operation.script);
            return;
          }
          // Queued in the page; no result is wanted, so no callback.
          webkit_web_view_evaluate_javascript(view_.get(), operation.script.data(),
                                              static_cast<gssize>(operation.script.size()), nullptr,
                                              nullptr, nullptr, nullptr, nullptr);
        }
      },
      op);
}

// Window managers with focus-stealing prevention refuse to activate a window
// for a request without a recent timestamp, so the request carries the X
// server's current time rather than "no time". That time is asked for without
// waiting (see X11ServerTime): the window is already shown, and the main
// loop goes on answering the engine while the answer travels. A hide in the
// meantime cancels the focus. A Wayland compositor decides by the activation
// token that came with the request (xdg-activation): GDK hands the display's
// startup notification id to the compositor on the next present. Without a
// token the window is still shown and presented, and the compositor decides
// whether it comes to the front.
void ShellWindow::present_as_active(const std::string& activation_token) {
  GtkWidget* widget = GTK_WIDGET(window_.get());
  gtk_widget_realize(widget);
  GdkWindow* native = gtk_widget_get_window(widget);
#ifdef GDK_WINDOWING_WAYLAND
  if (!activation_token.empty() && native != nullptr && GDK_IS_WAYLAND_WINDOW(native))
    gdk_wayland_display_set_startup_notification_id(gdk_window_get_display(native),
                                                    activation_token.c_str());
#endif
#ifdef GDK_WINDOWING_X11
  if (native != nullptr && GDK_IS_X11_WINDOW(native)) {
    // On X11 the token is a startup notification id; it tells the window
    // manager which launch or click the window belongs to.
    if (!activation_token.empty()) gtk_window_set_startup_id(window_.get(), activation_token.c_str());
    GtkWindow* window = window_.get();
    if (server_time_.request(widget, [window](std::uint32_t server_time) {
          if (gtk_widget_get_visible(GTK_WIDGET(window))) gtk_window_present_with_time(window, server_time);
        }))
      return;
  }
#endif
  gtk_window_present_with_time(window_.get(), GDK_CURRENT_TIME);
}

void ShellWindow::cancel_pending_focus() {
#ifdef GDK_WINDOWING_X11
  server_time_.cancel();
#endif
}

// A prevented close has also asked for the window to be hidden, queued
// behind whatever the window was asked before. The window goes out of sight
// here already, before the close is cancelled, so that it never lingers on
// screen after the user closed it; the queued hide then finds it hidden.
gboolean ShellWindow::on_delete_event(GtkWidget* widget, GdkEvent*, gpointer self) {
  return base::guarded("close request", TRUE, [&]() -> gboolean {
    auto* shell_window = static_cast<ShellWindow*>(self);
    const auto decision = shell_window->shell_.on_close_requested(shell_window->label_);
    if (decision != app::CloseDecision::Prevent) return FALSE;
    shell_window->cancel_pending_focus();
    gtk_widget_hide(widget);
    return TRUE;
  });
}

void ShellWindow::on_destroy(GtkWidget*, gpointer self) {
  base::guarded("window destroyed", [&] {
    auto* shell_window = static_cast<ShellWindow*>(self);
    if (shell_window->on_destroyed_) shell_window->on_destroyed_();
  });
}

void ShellWindow::on_realize(GtkWidget* widget, gpointer self) {
#ifdef GDK_WINDOWING_X11
  base::guarded("window realized", [&] {
    GdkWindow* window = gtk_widget_get_window(widget);
    if (window == nullptr || !GDK_IS_X11_WINDOW(window)) return;
    x11::set_net_wm_icon(GDK_WINDOW_XDISPLAY(window), GDK_WINDOW_XID(window),
                         gdk_x11_get_xatom_by_name_for_display(gdk_window_get_display(window), "_NET_WM_ICON"),
                         static_cast<ShellWindow*>(self)->icon_);
  });
#else
  (void)widget;
  (void)self;
#endif
}

GtkWidget* ShellWindow::on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) {
  // No window is ever made for a page.
  return nullptr;
}

gboolean ShellWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                       WebKitPolicyDecisionType type, gpointer self) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  const bool refuse = base::guarded("navigation policy", true, [&] {
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    return is_new_window_click(action) || static_cast<ShellWindow*>(self)->is_drop_navigation(action);
  });
  if (!refuse) return FALSE;
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

// A link clicked with Control or Shift is meant for a new window, which the
// shell never makes: the window does not follow it either. The page API
// script hands such a click to the desktop's opener, unless the page
// cancelled it.
bool ShellWindow::is_new_window_click(WebKitNavigationAction* action) {
  if (webkit_navigation_action_get_navigation_type(action) != WEBKIT_NAVIGATION_TYPE_LINK_CLICKED)
    return false;
  return (webkit_navigation_action_get_modifiers(action) & (GDK_CONTROL_MASK | GDK_SHIFT_MASK)) != 0;
}

// The site's windows never show a local file, and whatever the user drops
// on a window stays where it came from: the engine loads a dropped file or
// link that the page did not take, which would leave the site for good.
bool ShellWindow::is_drop_navigation(WebKitNavigationAction* action) const {
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
  if (uri == nullptr) return false;
  const std::string_view address(uri);
  if (address.starts_with("file:")) return true;
  if (dropped_.empty() || std::chrono::steady_clock::now() - dropped_at_ > kDropWindow) return false;
  // The engine may add the root's "/" to a dropped address.
  for (const std::string& dropped : dropped_)
    if (dropped == address || dropped + "/" == address) return true;
  return false;
}

bool ShellWindow::had_recent_user_input() const {
  return last_input_ != std::chrono::steady_clock::time_point{} &&
         std::chrono::steady_clock::now() - last_input_ <= kGestureWindow;
}

gboolean ShellWindow::on_user_input(GtkWidget*, GdkEvent*, gpointer self) {
  static_cast<ShellWindow*>(self)->last_input_ = std::chrono::steady_clock::now();
  return FALSE;  // the page gets the event as usual
}

// Runs before the engine's own handler, which may turn the drop into a load.
void ShellWindow::on_drag_data_received(GtkWidget*, GdkDragContext*, int, int, GtkSelectionData* data, guint,
                                        guint, gpointer self) {
  base::guarded("drop", [&] {
    auto* window = static_cast<ShellWindow*>(self);
    window->dropped_.clear();
    window->dropped_at_ = std::chrono::steady_clock::now();
    GStrvPtr uris(gtk_selection_data_get_uris(data));
    if (uris) {
      for (char** uri = uris.get(); *uri != nullptr; ++uri) window->dropped_.emplace_back(*uri);
    }
    GCharPtr text(reinterpret_cast<char*>(gtk_selection_data_get_text(data)));
    if (text) {
      std::string line(text.get());
      while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
      if (!line.empty()) window->dropped_.push_back(std::move(line));
    }
  });
}

void ShellWindow::on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                            gpointer self) {
  base::guarded("web process ended", [&] { static_cast<ShellWindow*>(self)->recover_from(reason); });
}

// A dead web process leaves the window blank and its page API gone. Loading
// the page again brings both back; windows that shared the process each get
// this signal and load their own page again. The shell's pool is not told:
// the window shows what it showed before. An end the shell asked for itself
// is no fault, so it is left alone.
void ShellWindow::recover_from(WebKitWebProcessTerminationReason reason) {
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
  const char* cause = reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT
                          ? "exceeded its memory limit"
                          : "crashed";
  if (!reload_budget_.try_take()) {
    base::diagnose("the web process of " + label_ + " " + cause +
                   "; not reloading, it did so too often");
    return;
  }
  base::diagnose("the web process of " + label_ + " " + cause + "; reloading its page");
  WebKitWebView* anchor = related_ ? related_() : nullptr;
  if (anchor == nullptr || anchor == view_.get()) {
    webkit_web_view_reload(view_.get());
    return;
  }
  // Not from inside the dying view's own signal; and by then every window
  // of the process has been told, so the anchor's reload is under way and
  // the new view joins the process that reload starts.
  // At the default priority: the redraws of the dead views would starve an
  // ordinary idle callback.
  if (!rebuild_source_)
    rebuild_source_ = SourceId(g_idle_add_full(G_PRIORITY_DEFAULT, &ShellWindow::on_rebuild, this, nullptr));
}

gboolean ShellWindow::on_rebuild(gpointer self) {
  base::guarded("web process ended", [&] {
    auto* window = static_cast<ShellWindow*>(self);
    window->rebuild_source_.fired();
    window->rebuild_view();
  });
  return G_SOURCE_REMOVE;
}

// The address of each page the window commits to, so that a rebuilt view
// can load it again: once the web process is gone the view itself only
// knows the address its history item began with, which a page replaced by
// location.replace no longer has.
void ShellWindow::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
  auto* window = static_cast<ShellWindow*>(self);
  // The dashboard's first commit and load close the start-up timeline.
  if (window->label_ == base::kMain) {
    if (event == WEBKIT_LOAD_COMMITTED) base::start_step("dashboard committed");
    if (event == WEBKIT_LOAD_FINISHED) base::start_step("dashboard loaded");
  }
  if (event == WEBKIT_LOAD_FINISHED && window->first_load_) {
    base::guarded("first page loaded", [&] { std::exchange(window->first_load_, nullptr)(); });
  }
  if (event == WEBKIT_LOAD_FINISHED && std::exchange(window->start_loading_, false)) {
    for (const std::string& script : std::exchange(window->waiting_scripts_, {}))
      webkit_web_view_evaluate_javascript(view, script.data(), static_cast<gssize>(script.size()), nullptr,
                                          nullptr, nullptr, nullptr, nullptr);
  }
  if (event != WEBKIT_LOAD_COMMITTED) return;
  base::guarded("page committed", [&] {
    // The URI is null before content has begun loading.
    if (const char* uri = webkit_web_view_get_uri(view); uri != nullptr && *uri != '\0')
      static_cast<ShellWindow*>(self)->shown_ = uri;
  });
}

// The page the old view last committed to is loaded anew in the new view; a
// window that never got that far gets its start page.
void ShellWindow::rebuild_view() {
  const std::string address = shown_.empty() ? start_address_ : shown_;
  start_pending_ = false;
  WebKitWebView* anchor = related_ ? related_() : nullptr;
  release_view();
  attach_view(profile_.make_view(anchor, hidden_pace()));
  webkit_web_view_load_uri(view_.get(), address.c_str());
}


}  // namespace velquor::platform::gtk

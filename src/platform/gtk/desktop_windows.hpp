#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ports/desktop_windows.hpp"
#include "platform/glib/glib_handles.hpp"
#include "platform/gtk/shell_window.hpp"
#include "ports/page_channel.hpp"
#include "ports/known_directories.hpp"

namespace velquor::platform::gtk {

// The page operations' view of the desktop on GTK: the shell's windows read
// and changed through GTK and the X server, events pushed into a page's
// bridge, the user's directories, and the end of a page (a new document
// committed, its web process gone, its window destroyed) reported to the
// shell so that what the page made goes with it.
//
// Threads: main thread only. The windows it is given must outlive it or be
// forgotten first.
class GtkDesktopOps final : public ports::DesktopWindows, public ports::PageChannel, public ports::KnownDirectories {
 public:
  using PageGone = std::function<void(std::string_view label)>;
  GtkDesktopOps(std::string app_id, PageGone page_gone);
  ~GtkDesktopOps() override;
  GtkDesktopOps(const GtkDesktopOps&) = delete;
  GtkDesktopOps& operator=(const GtkDesktopOps&) = delete;

  // Starts watching a window's page, and follows the window to any new view
  // it puts in place of the old one (as it may after a web process died).
  void attach(ShellWindow& window);
  void forget(std::string_view label);

  // DesktopWindows
  std::optional<ports::WindowFacts> window(std::string_view label) const override;
  std::vector<ports::Monitor> monitors() const override;
  std::optional<ports::Point> cursor_position() const override;
  bool toggle_maximize(std::string_view label) override;
  bool set_always_on_top(std::string_view label, bool on) override;
  std::optional<ports::Rect> webview_bounds(std::string_view label) const override;
  std::optional<bool> toggle_inspector(std::string_view label) override;

  // PageChannel
  void push(std::string_view label, std::string_view message_json) override;

  // KnownDirectories
  std::optional<std::string> path(ports::KnownDirectory directory) const override;

  // The engine's version, "2.44.1".
  static std::string engine_version();
  // "deb" for a copy installed by the package, else "unpackaged".
  static std::string package_type();

 private:
  struct Watched {
    std::string label;
    const ShellWindow* window;
    GObjectPtr<GtkWindow> toplevel;
    SignalConnection added;          // a new view put into the window
    GObjectPtr<WebKitWebView> view;  // the watched view, kept alive until the connections go
    SignalConnection load_changed;   // declared after the view: released first
    SignalConnection terminated;
    // While the view's page may open the inspector: the settings the view
    // shares with the others, given back when that page goes.
    GObjectPtr<WebKitSettings> shared_settings;
  };
  const Watched* find(std::string_view label) const;
  // The window's current view, or null.
  WebKitWebView* view_of(std::string_view label) const;
  void connect(Watched& watched, WebKitWebView* view);
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
  static void on_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason, gpointer self);
  static void on_added(GtkContainer* container, GtkWidget* widget, gpointer self);
  void gone(WebKitWebView* view);
  // Closes the inspector of the watched view and gives the view back the
  // shared settings, without the developer extras.
  static void end_inspection(Watched& watched);

  std::string app_id_;
  PageGone page_gone_;
  std::vector<std::unique_ptr<Watched>> watched_;
};

}  // namespace velquor::platform::gtk

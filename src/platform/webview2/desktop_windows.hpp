#pragma once

#include <windows.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ports/desktop_windows.hpp"
#include "ports/page_channel.hpp"

namespace velquor::platform::webview2 {

class WebViews;

// The page operations' view of the desktop on Windows: the shell's
// top-level windows read and changed through the system, their web views'
// bounds and developer tools, and events pushed into a page's bridge (a web
// message to the view's top document, page_bridge.hpp).
//
// Where it differs from the other desktops, as the system and the engine
// allow:
// - The inspector is the engine's developer tools window. The engine can
//   open it but neither close it nor say whether it is open, so a toggle
//   opens it (or leaves the open one as it is) and answers true; the user
//   closes it. Only the calling view gets the tools, and only for its
//   current page (WebViews::open_inspector).
// - A hidden window that is maximised (or restored) is not shown: the
//   change is kept and made when the shell shows the window
//   (show_command()).
// - The scale factor is the window's or monitor's DPI over 96, rounded,
//   at least 1.
//
// Threads: main thread only.
class Win32DesktopOps final : public ports::DesktopWindows, public ports::PageChannel {
 public:
  using WindowOf = std::function<HWND(std::string_view label)>;
  using ViewsNow = std::function<WebViews*()>;
  Win32DesktopOps(std::vector<std::string> labels, WindowOf window_of, ViewsNow views);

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

  // How the shell shows the hidden window `label`: SW_SHOWMAXIMIZED or
  // SW_SHOWNORMAL when a page maximised or restored it while hidden, else
  // SW_SHOW. The kept change is used up.
  int show_command(std::string_view label);

 private:
  HWND find(std::string_view label) const;

  std::vector<std::string> labels_;
  WindowOf window_of_;
  ViewsNow views_;
  // Hidden windows a page maximised or restored, with how to show them.
  std::optional<int> kept(std::string_view label) const;
  std::vector<std::pair<std::string, int>> show_as_;
};

// The theme the user chose for applications (AppsUseLightTheme).
ports::Theme application_theme();

}  // namespace velquor::platform::webview2

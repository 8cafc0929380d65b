#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velquor::ports {

// Positions and sizes in physical pixels of the screen, as the display
// server reports them.
struct Point {
  int x = 0;
  int y = 0;
};
struct Rect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

struct Monitor {
  std::string name;  // the connector or model name, or empty
  Rect geometry;
  Rect work_area;  // without panels and docks
  int scale_factor = 1;
  bool primary = false;
};

enum class Theme { Light, Dark };

// What the desktop says about one of the shell's windows right now.
struct WindowFacts {
  std::string title;
  Theme theme = Theme::Light;
  Rect inner;  // the content area, on the screen
  Rect outer;  // with the window manager's frame
  int scale_factor = 1;
  std::optional<Monitor> monitor;  // the one holding most of the window
  bool visible = false;
  bool focused = false;
  bool maximized = false;
  bool minimized = false;
  bool fullscreen = false;
  bool decorated = false;
  bool resizable = false;
  bool closable = false;
  bool maximizable = false;
  bool minimizable = false;
  bool always_on_top = false;
  bool enabled = false;
};

// The shell's own windows and their web views, read and changed by label for
// the page operations. Only windows of the shell's window table are reached:
// a label outside it is simply not found.
//
// Threads: the platform's main thread only (the page bridge delivers calls
// there). Reads answer what the display server last told the toolkit;
// changes are requested and take effect when the window manager acts.
class DesktopWindows {
 public:
  virtual ~DesktopWindows() = default;

  virtual std::optional<WindowFacts> window(std::string_view label) const = 0;
  virtual std::vector<Monitor> monitors() const = 0;
  // The pointer on the screen, while one of the shell's windows is shown
  // and has the focus; nothing otherwise.
  virtual std::optional<Point> cursor_position() const = 0;

  // False when there is no such window.
  virtual bool toggle_maximize(std::string_view label) = 0;
  virtual bool set_always_on_top(std::string_view label, bool on) = 0;

  // The web view of a window: its place inside the window and its size.
  virtual std::optional<Rect> webview_bounds(std::string_view label) const = 0;
  // Opens the engine's inspector for the view, or closes it when open.
  // Returns whether it is open afterwards, or nothing without such a view.
  virtual std::optional<bool> toggle_inspector(std::string_view label) = 0;
};

}  // namespace velquor::ports

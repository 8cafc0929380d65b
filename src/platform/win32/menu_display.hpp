#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/lifeline.hpp"
#include "platform/win32/tray_menu.hpp"
#include "ports/menu_display.hpp"

namespace velquor::platform::win32 {

// Pages' menus on Windows: pop-ups at the pointer, and menu bars of the
// shell's top-level windows (the window's own menu, SetMenu; the window's
// client area, and so its view, shrinks below it). Both are drawn by
// build_tray_menu from the one menu model.
//
// A pop-up is shown from a posted job, not inside the page's call: the
// system's menu runs a modal loop until it closes, which must not run
// inside the engine's message event. The job tracks it with TPM_RETURNCMD
// over the window, and the chosen row's item is reported from another
// posted job, after the menu has closed. A bar's row arrives as the
// window's WM_COMMAND, which the window's procedure hands to on_command();
// its item is reported from a posted job too, so the handler may change or
// drop the bar. Nothing is reported once the display is gone.
//
// The bars' accelerators are drawn beside their rows but not bound to keys
// (the keys go to the view, which has the focus).
//
// Threads: main thread only.
class Win32MenuDisplay final : public ports::MenuDisplay {
 public:
  using WindowOf = std::function<HWND(std::string_view label)>;
  using OnActivate = std::function<void(ports::Handle item)>;
  // Whether the user pressed a key or a button in the window just now.
  using RecentInput = std::function<bool(std::string_view label)>;
  // Runs a job later on the main thread, from its message loop.
  using Post = std::function<void(std::function<void()>)>;
  // Shows the pop-up `menu` over `window` and returns the command chosen,
  // or 0 once it closed with none. A test stands in for the user with its
  // own.
  using Track = std::function<UINT(HMENU menu, HWND window)>;

  struct Hooks {
    WindowOf window_of;
    OnActivate on_activate;
    RecentInput recent_input;
    Post post;
    Track track = track_at_pointer;
  };

  explicit Win32MenuDisplay(Hooks hooks);
  ~Win32MenuDisplay() override;
  Win32MenuDisplay(const Win32MenuDisplay&) = delete;
  Win32MenuDisplay& operator=(const Win32MenuDisplay&) = delete;

  ports::PopupResult popup(std::string_view window_label, const ports::MenuSnapshot& menu) override;
  void show_bar(std::string_view window_label, const ports::MenuSnapshot* menu) override;

  // A WM_COMMAND of a shell window. True when it was a row of the window's
  // bar, whose item is then reported; false for anything else (an
  // accelerator's or a control's command, another window's, a stale id).
  bool on_command(HWND window, WPARAM wparam, LPARAM lparam);

  // The system's tracking: at the pointer, either button choosing.
  static UINT track_at_pointer(HMENU menu, HWND window);

 private:
  struct Bar {
    std::string label;
    HWND window = nullptr;
    TrayMenu menu;
  };
  void report(ports::Handle item);
  // Takes the bar off its window when it is still there, and lets its menu
  // go (which the system already did if the window has been destroyed).
  static void drop(Bar& bar);

  Hooks hooks_;
  std::vector<Bar> bars_;
  // A posted job finds the display ended once it has gone. Last, so it ends
  // first.
  base::Lifeline<Win32MenuDisplay> lifeline_{*this};
};

}  // namespace velquor::platform::win32

#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "base/lifeline.hpp"
#include "ports/menu_display.hpp"
#include "platform/glib/glib_handles.hpp"

namespace velquor::platform::gtk {

// Pages' menus on the desktop: pop-ups at the pointer, and menu bars at the
// top of a shell window (the window's content moves into a box below the
// bar while the window has one, and back when the bar goes). A bar's accelerators work in its window, ahead
// of the page: a page that gives an item Ctrl+B takes that key for it.
//
// Choosing an item calls `on_activate` with its item, from an idle callback
// after the menu has closed, so the handler may change or drop the menu;
// never once the display is gone.
//
// Threads: main thread only.
class GtkMenuDisplay final : public ports::MenuDisplay {
 public:
  using Watch = base::Lifeline<GtkMenuDisplay>::Watch;
  using WindowOf = std::function<GtkWindow*(std::string_view label)>;
  using OnActivate = std::function<void(ports::Handle item)>;
  // Whether the user clicked or typed in the window just now.
  using RecentInput = std::function<bool(std::string_view label)>;

  GtkMenuDisplay(WindowOf window_of, OnActivate on_activate, RecentInput recent_input);
  ~GtkMenuDisplay() override;
  GtkMenuDisplay(const GtkMenuDisplay&) = delete;
  GtkMenuDisplay& operator=(const GtkMenuDisplay&) = delete;

  ports::PopupResult popup(std::string_view window_label, const ports::MenuSnapshot& menu) override;
  void show_bar(std::string_view window_label, const ports::MenuSnapshot* menu) override;

 private:
  WindowOf window_of_;
  OnActivate on_activate_;
  RecentInput recent_input_;
  GObjectPtr<GtkWidget> popup_;
  struct Bar {
    GObjectPtr<GtkWidget> widget;
    GObjectPtr<GtkWindow> window;
    GObjectPtr<GtkAccelGroup> accelerators;
  };
  void drop_bar(Bar& bar);
  void unwrap_content(GtkWindow* window);
  std::map<std::string, Bar, std::less<>> bars_;
  // A chosen item is reported from the loop; one chosen as this display goes
  // finds it ended. Last, so it ends first.
  base::Lifeline<GtkMenuDisplay> lifeline_{*this};
};

}  // namespace velquor::platform::gtk

#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "desktop/page_handles.hpp"
#include "desktop/menus.hpp"
#include "platform/glib/glib_handles.hpp"

namespace velquor::platform::gtk {

// Builds a GTK menu from the core's data: check items, separators,
// submenus, accelerator labels and icons. Choosing an item calls
// `on_activate` with its handle, from an idle callback after the menu has
// closed, so the handler may change or drop the menu. With `accelerators`,
// the items' accelerators are bound there as well (a menu bar's, so that the
// keys work in its window).
GtkWidget* build_gtk_menu_shell(GtkWidget* shell, const std::vector<desktop::MenuRow>& rows,
                                const std::function<void(desktop::Handle)>& on_activate,
                                const std::shared_ptr<bool>& alive, GtkAccelGroup* accelerators = nullptr);

// Pages' menus on the desktop: pop-ups at the pointer, and menu bars at the
// top of a shell window (the window's content moves into a box below the
// bar while the window has one, and back when the bar goes). A bar's accelerators work in its window, ahead
// of the page: a page that gives an item Ctrl+B takes that key for it.
//
// Threads: main thread only.
class GtkMenuDisplay final : public desktop::MenuDisplay {
 public:
  using WindowOf = std::function<GtkWindow*(std::string_view label)>;
  using OnActivate = std::function<void(desktop::Handle item)>;
  // Whether the user clicked or typed in the window just now.
  using RecentInput = std::function<bool(std::string_view label)>;

  GtkMenuDisplay(WindowOf window_of, OnActivate on_activate, RecentInput recent_input);
  ~GtkMenuDisplay() override;
  GtkMenuDisplay(const GtkMenuDisplay&) = delete;
  GtkMenuDisplay& operator=(const GtkMenuDisplay&) = delete;

  desktop::PopupResult popup(std::string_view window_label, const desktop::MenuSnapshot& menu) override;
  void show_bar(std::string_view window_label, const desktop::MenuSnapshot* menu) override;

 private:
  WindowOf window_of_;
  OnActivate on_activate_;
  RecentInput recent_input_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  GObjectPtr<GtkWidget> popup_;
  struct Bar {
    GObjectPtr<GtkWidget> widget;
    GObjectPtr<GtkWindow> window;
    GObjectPtr<GtkAccelGroup> accelerators;
  };
  void drop_bar(Bar& bar);
  void unwrap_content(GtkWindow* window);
  std::map<std::string, Bar, std::less<>> bars_;
};

}  // namespace velquor::platform::gtk

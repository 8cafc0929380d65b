#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/win32/handles.hpp"

#include <shellapi.h>

#include "platform/win32/message_window.hpp"
#include "platform/win32/tray_icon.hpp"
#include "platform/win32/tray_menu.hpp"
#include "ports/tray_display.hpp"

namespace velquor::platform::win32 {

// What a notification-area callback means for a page's icon: a left click
// (the button's release) or Enter on the focused icon activates it; the
// context menu opens on WM_CONTEXTMENU (after the right button's release, or
// the keyboard's menu key); nothing else is reported.
enum class PageTrayAction { None, Activate, OpenMenu };
PageTrayAction interpret_page_tray_callback(UINT event);

// Pages' tray icons as further notification-area icons, each with an id
// (uID) of its own on one hidden window of this object's: never the shell's
// icon's window, so a page's icon can never stand in for the shell's or
// change it. Ids are counted on and not reused while an icon has them, so a
// click on a removed icon that arrives late reaches nobody.
//
// An icon shows the page's image scaled to the small-icon size (a wide or
// tall one centred on a clear square), or, without one, a plain grey disc,
// never the shell's icon. The tooltip is the page's tooltip, or its title
// when it has none. A hidden icon stays added with the NIS_HIDDEN state.
// The menu is drawn afresh from the snapshot on every show(), with
// tray_menu's builder, and opens on a right click; the row chosen is
// reported by its item after the menu has closed. When Explorer restarts
// (TaskbarCreated) every icon is added again, as the shell's is.
//
// The core bounds the icons of each page; this bounds them all together
// (`max_icons`), as the notification area is shared with every program and
// the callback carries an id of 16 bits.
//
// Threads: main thread only; the handlers run from its message loop, never
// inside show() or remove(), and may show or remove icons.
class PageTrays final : public ports::TrayDisplay {
 public:
  using OnActivate = std::function<void(ports::Handle rid)>;
  using OnMenuItem = std::function<void(ports::Handle item)>;

  static constexpr std::size_t kMaxIcons = 64;
  static constexpr UINT kCallbackMessage = WM_APP + 0x11;

  struct Options {
    TrayIcon::NotifyCall notify;       // default: Shell_NotifyIconW
    TrayIcon::MenuPresenter present;   // default: TrackPopupMenuEx
    std::size_t max_icons = kMaxIcons;
  };

  static std::expected<std::unique_ptr<PageTrays>, std::string> create(OnActivate on_activate,
                                                                       OnMenuItem on_menu_item,
                                                                       Options options);
  static std::expected<std::unique_ptr<PageTrays>, std::string> create(OnActivate on_activate,
                                                                       OnMenuItem on_menu_item) {
    return create(std::move(on_activate), std::move(on_menu_item), Options{});
  }
  // Deletes every icon from the notification area.
  ~PageTrays() override;
  PageTrays(const PageTrays&) = delete;
  PageTrays& operator=(const PageTrays&) = delete;

  // False when the notification area refused the icon (a new one is not
  // kept then), when its image or menu could not be made, or past the bound.
  bool show(const ports::TrayIconState& icon, const ports::MenuSnapshot* menu) override;
  void remove(ports::Handle rid) override;

  HWND window() const { return window_->handle(); }
  // The notification-area id of a page's icon, for tests.
  std::optional<UINT> icon_id(ports::Handle rid) const;

 private:
  struct Icon {
    UINT id = 0;
    UniqueIcon image;
    std::wstring tip;
    bool visible = true;
    // Shared with a menu being shown, which a handler may replace or
    // remove meanwhile.
    std::shared_ptr<TrayMenu> menu;
  };

  PageTrays(OnActivate on_activate, OnMenuItem on_menu_item, Options options);
  std::optional<LRESULT> on_message(UINT message, WPARAM, LPARAM);
  bool notify(DWORD message, const Icon& icon);
  void open_menu(std::shared_ptr<TrayMenu> menu, POINT at);
  std::optional<UINT> free_id();

  OnActivate on_activate_;
  OnMenuItem on_menu_item_;
  Options options_;
  std::map<ports::Handle, Icon> icons_;
  UINT last_id_ = 0;
  std::unique_ptr<MessageWindow> window_;
  UINT taskbar_created_ = 0;
};

}  // namespace velquor::platform::win32

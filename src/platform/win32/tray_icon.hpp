#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "desktop/tray.hpp"
#include "platform/win32/handles.hpp"
#include "platform/win32/tray_menu.hpp"
#include "ports/tray.hpp"

#include <shellapi.h>
#include "platform/win32/message_window.hpp"

namespace velquor::platform::win32 {

// The shell's icon in the notification area (Shell_NotifyIconW, version 4
// callbacks), with its tooltip and its menu (the shell's, desktop::tray_menu(),
// unless the options name another).
//
// A left-button release is passed to the icon handler and then opens the
// menu; a right-button release opens the menu (see interpret_tray_callback
// for every event). A chosen row reaches the menu handler by its item after
// the menu has closed. When Explorer restarts it
// broadcasts TaskbarCreated, and the icon is added again.
//
// The icon also carries the plain notifications, as its balloon (NIF_INFO);
// a balloon before add() or after a failed add() is not shown.
//
// Threads: every member on the thread that created the object, whose
// message loop delivers the icon's callbacks; the handlers run there.
class TrayIcon {
 public:
  using MenuHandler = std::function<void(ports::Handle item)>;
  using IconHandler = std::function<void(const ports::TrayIconEvent&)>;
  // The system's Shell_NotifyIconW, replaceable so that tests can see what
  // is asked of the notification area.
  using NotifyCall = std::function<BOOL(DWORD message, NOTIFYICONDATAW* data)>;
  // Shows the menu at a point and returns the chosen command id, 0 for
  // none. The default tracks the popup menu with the owner in front.
  using MenuPresenter = std::function<UINT(HWND owner, HMENU menu, POINT at)>;

  struct Options {
    std::string tooltip;
    std::span<const std::uint8_t> icon_rgba;
    int icon_size = 0;
    NotifyCall notify;       // default: Shell_NotifyIconW
    MenuPresenter present;   // default: TrackPopupMenuEx
    ports::MenuSnapshot menu = desktop::tray_menu();
  };

  // Builds the menu, the icon image and the hidden window; nothing is shown
  // until add(). The error describes the step that failed.
  static std::expected<std::unique_ptr<TrayIcon>, std::string> create(Options options,
                                                                      MenuHandler on_menu,
                                                                      IconHandler on_icon);
  // Removes the icon from the notification area.
  ~TrayIcon();
  TrayIcon(const TrayIcon&) = delete;
  TrayIcon& operator=(const TrayIcon&) = delete;

  // Puts the icon into the notification area.
  std::expected<void, std::string> add();
  // Shows a balloon on the icon. False when the system refused it or the
  // icon is not there.
  bool show_balloon(std::string_view title, std::string_view body);

  HWND window() const { return window_->handle(); }
  HMENU menu() const { return menu_.menu.get(); }
  HICON icon() const { return icon_.get(); }
  static constexpr UINT kCallbackMessage = WM_APP + 0x10;
  static constexpr UINT kIconId = 1;

 private:
  explicit TrayIcon(Options options, MenuHandler on_menu, IconHandler on_icon);
  std::optional<LRESULT> on_message(UINT message, WPARAM, LPARAM);
  NOTIFYICONDATAW base_data() const;
  bool put_icon();
  void open_menu(POINT at);

  Options options_;
  MenuHandler on_menu_;
  IconHandler on_icon_;
  TrayMenu menu_;
  UniqueIcon icon_;
  std::unique_ptr<MessageWindow> window_;
  UINT taskbar_created_ = 0;
  bool added_ = false;
};

}  // namespace velquor::platform::win32

#include "platform/win32/tray_icon.hpp"

#include <windowsx.h>

#include "platform/win32/describe.hpp"

#include "platform/win32/icon_image.hpp"
#include "platform/win32/tray_events.hpp"
#include "platform/win32/tray_menu.hpp"
#include "platform/win32/wide_text.hpp"

namespace velquor::platform::win32 {
namespace {

UINT track_popup_menu(HWND owner, HMENU menu, POINT at) {
  // Without the owner in front the menu would not close when the user
  // clicks elsewhere; the null message afterwards lets the next click on
  // the icon work at once.
  ::SetForegroundWindow(owner);
  const UINT chosen = static_cast<UINT>(::TrackPopupMenuEx(
      menu, TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON | TPM_BOTTOMALIGN, at.x, at.y, owner,
      nullptr));
  ::PostMessageW(owner, WM_NULL, 0, 0);
  return chosen;
}

}  // namespace

TrayIcon::TrayIcon(Options options, MenuHandler on_menu, IconHandler on_icon)
    : options_(std::move(options)), on_menu_(std::move(on_menu)), on_icon_(std::move(on_icon)) {
  if (!options_.notify) options_.notify = [](DWORD m, NOTIFYICONDATAW* d) { return ::Shell_NotifyIconW(m, d); };
  if (!options_.present) options_.present = &track_popup_menu;
}

std::expected<std::unique_ptr<TrayIcon>, std::string> TrayIcon::create(Options options,
                                                                       MenuHandler on_menu,
                                                                       IconHandler on_icon) {
  std::unique_ptr<TrayIcon> self(new TrayIcon(std::move(options), std::move(on_menu), std::move(on_icon)));
  auto menu = build_tray_menu(self->options_.menu);
  if (!menu) return std::unexpected(describe("cannot build the tray menu (error {})", static_cast<unsigned long>(menu.error())));
  self->menu_ = std::move(*menu);

  const int size = ::GetSystemMetrics(SM_CXSMICON);
  auto icon = icon_from_rgba(self->options_.icon_rgba, self->options_.icon_size,
                             size > 0 ? size : self->options_.icon_size);
  if (!icon) return std::unexpected(std::string("icon"));
  self->icon_ = std::move(*icon);

  TrayIcon* raw = self.get();
  auto window = MessageWindow::create(
      L"velquor.tray", MessageWindow::Kind::HiddenTopLevel,
      [raw](UINT message, WPARAM wparam, LPARAM lparam) { return raw->on_message(message, wparam, lparam); });
  if (!window)
    return std::unexpected(describe("cannot create the tray window (error {})", static_cast<unsigned long>(window.error())));
  self->window_ = std::move(*window);

  self->taskbar_created_ = ::RegisterWindowMessageW(L"TaskbarCreated");
  // A shell running with more rights than the shell's process still gets
  // through to us with its broadcast.
  if (self->taskbar_created_ != 0)
    ::ChangeWindowMessageFilterEx(self->window(), self->taskbar_created_, MSGFLT_ALLOW, nullptr);
  return self;
}

TrayIcon::~TrayIcon() {
  if (added_) {
    NOTIFYICONDATAW data = base_data();
    options_.notify(NIM_DELETE, &data);
  }
}

NOTIFYICONDATAW TrayIcon::base_data() const {
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  data.hWnd = window();
  data.uID = kIconId;
  return data;
}

bool TrayIcon::put_icon() {
  NOTIFYICONDATAW data = base_data();
  data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_SHOWTIP;
  data.uCallbackMessage = kCallbackMessage;
  data.hIcon = icon_.get();
  copy_truncated(to_wide(options_.tooltip), data.szTip, std::size(data.szTip));
  if (!options_.notify(NIM_ADD, &data)) return false;
  data.uVersion = NOTIFYICON_VERSION_4;
  options_.notify(NIM_SETVERSION, &data);
  return true;
}

std::expected<void, std::string> TrayIcon::add() {
  if (!put_icon()) return std::unexpected(std::string("the notification area refused the tray icon"));
  added_ = true;
  return {};
}

bool TrayIcon::show_balloon(std::string_view title, std::string_view body) {
  if (!added_) return false;
  NOTIFYICONDATAW data = base_data();
  data.uFlags = NIF_INFO;
  // NIIF_USER shows the tray icon's own image in the balloon.
  data.dwInfoFlags = NIIF_USER;
  copy_truncated(to_wide(title), data.szInfoTitle, std::size(data.szInfoTitle));
  // An empty text would remove the balloon instead of showing one.
  copy_truncated(body.empty() ? std::wstring(L" ") : to_wide(body), data.szInfo, std::size(data.szInfo));
  return options_.notify(NIM_MODIFY, &data) != FALSE;
}

void TrayIcon::open_menu(POINT at) {
  const UINT chosen = options_.present(window(), menu_.menu.get(), at);
  if (const auto item = menu_.item_for_command(chosen); item && on_menu_) on_menu_(*item);
}

std::optional<LRESULT> TrayIcon::on_message(UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == kCallbackMessage) {
    if (HIWORD(lparam) != kIconId) return 0;
    const TrayCallback callback = interpret_tray_callback(LOWORD(lparam));
    if (callback.event && on_icon_) on_icon_(*callback.event);
    if (callback.open_menu) open_menu(POINT{GET_X_LPARAM(wparam), GET_Y_LPARAM(wparam)});
    return 0;
  }
  if (taskbar_created_ != 0 && message == taskbar_created_) {
    // Explorer started again and knows no icons: ours goes back. A refusal
    // now leaves it out until the next restart of Explorer.
    if (added_) put_icon();
    return 0;
  }
  return std::nullopt;
}

}  // namespace velquor::platform::win32

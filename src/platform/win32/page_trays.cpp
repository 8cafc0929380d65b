/*
 * Keeps pages' notification-area icons in step with a map keyed by the page's handle, and routes
 * the shell's callbacks back to two handlers. show() builds the image, tooltip and menu first and
 * only then touches the shell and the map. Callbacks arrive at on_message(), which finds the icon
 * by its 16-bit id and either reports the handle or opens the menu and reports the chosen item.
 * The same map serves to add the icons again when the taskbar is recreated and to delete them at
 * the end. create() has to set up the window before anything else works, as the shell knows an
 * icon by window and id.
 */
#include "platform/win32/page_trays.hpp"

#include <windowsx.h>

#include <algorithm>
#include <vector>

#include "base/diagnostics.hpp"
#include "platform/win32/describe.hpp"
#include "platform/win32/icon_image.hpp"
#include "platform/win32/wide_text.hpp"

namespace velquor::platform::win32 {
namespace {

// The callback carries the icon's id in the high word of lParam.
constexpr UINT kLastId = 0xFFFF;

UINT track_popup_menu(HWND owner, HMENU menu, POINT at) {
  // As the shell's icon does: the owner in front, so the menu closes on a
  // click elsewhere, and a null message after it for the next click.
  ::SetForegroundWindow(owner);
  // TPM_RETURNCMD makes the call return the chosen command, or 0 when the menu is dismissed, and
  // TPM_NONOTIFY keeps it from sending messages about it. The call runs a message loop of its own
  // until the menu closes, so other handlers can run meanwhile.
  const UINT chosen = static_cast<UINT>(::TrackPopupMenuEx(
      menu, TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON | TPM_BOTTOMALIGN, at.x, at.y, owner, nullptr));
  ::PostMessageW(owner, WM_NULL, 0, 0);
  return chosen;
}

int small_icon_side() {
  // GetSystemMetrics returns 0 on failure; the fallback keeps the drawing sizes positive.
  const int side = ::GetSystemMetrics(SM_CXSMICON);
  return side > 0 ? side : 16;
}

// A grey disc on a clear ground: the icon of a page that gave no image.
std::vector<std::uint8_t> plain_disc(int side) {
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(side) * side * 4, 0);
  const double radius = side / 2.0 - 1;
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      // Measured from the pixel's centre. With side 16 the radius is 7: at y = 7, x = 0 gives dx =
      // -7.5 and stays clear, x = 1 gives -6.5 and is painted.
      const double dx = x + 0.5 - side / 2.0, dy = y + 0.5 - side / 2.0;
      if (dx * dx + dy * dy > radius * radius) continue;
      std::uint8_t* pixel = &rgba[(static_cast<std::size_t>(y) * side + x) * 4];
      pixel[0] = pixel[1] = pixel[2] = 0x80;
      pixel[3] = 0xff;
    }
  return rgba;
}

// The page's image centred on a clear square, as icons are square.
std::vector<std::uint8_t> squared(const ports::RgbaImage& image, int side) {
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(side) * side * 4, 0);
  // The side must be at least the width and the height, or the offsets go negative. A 32 by 16
  // image on side 32 gets left 0 and top 8, so its rows land on 8 to 23; an odd remainder goes to
  // the right or bottom.
  const int left = (side - image.width) / 2, top = (side - image.height) / 2;
  for (int y = 0; y < image.height; ++y)
    std::copy_n(&image.rgba[static_cast<std::size_t>(y) * image.width * 4], static_cast<std::size_t>(image.width) * 4,
                &rgba[(static_cast<std::size_t>(y + top) * side + left) * 4]);
  return rgba;
}

std::expected<UniqueIcon, std::string> icon_of(const std::optional<ports::RgbaImage>& image) {
  const int size = small_icon_side();
  // Starts as an error, so an image that passes neither branch below is reported as invalid. The
  // byte count must match exactly (2 by 2 needs 16), because squared() copies rows without
  // checking.
  std::expected<UniqueIcon, DWORD> made = std::unexpected(static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  if (!image) {
    made = icon_from_rgba(plain_disc(size), size, size);
  } else if (image->width > 0 && image->height > 0 &&
             image->rgba.size() == static_cast<std::size_t>(image->width) * image->height * 4) {
    const int side = std::max(image->width, image->height);
    made = icon_from_rgba(squared(*image, side), side, size);
  }
  if (!made) return std::unexpected(describe("cannot make a page tray icon's image (error {})",
                                             static_cast<unsigned long>(made.error())));
  return std::move(*made);
}

}  // namespace

// With version 4 callbacks a click also brings NIN_SELECT, and a right click WM_RBUTTONUP; both
// fall to None, so that one click acts once.
PageTrayAction interpret_page_tray_callback(UINT event) {
  switch (event) {
    case WM_LBUTTONUP:
    case NIN_KEYSELECT: return PageTrayAction::Activate;
    case WM_CONTEXTMENU: return PageTrayAction::OpenMenu;
    default: return PageTrayAction::None;
  }
}

PageTrays::PageTrays(OnActivate on_activate, OnMenuItem on_menu_item, Options options)
    : on_activate_(std::move(on_activate)), on_menu_item_(std::move(on_menu_item)), options_(std::move(options)) {
  if (!options_.notify) options_.notify = [](DWORD m, NOTIFYICONDATAW* d) { return ::Shell_NotifyIconW(m, d); };
  if (!options_.present) options_.present = &track_popup_menu;
  // There are 65535 usable ids, so below this bound free_id() finds one.
  options_.max_icons = std::min<std::size_t>(options_.max_icons, kLastId);
}

std::expected<std::unique_ptr<PageTrays>, std::string> PageTrays::create(OnActivate on_activate,
                                                                       OnMenuItem on_menu_item, Options options) {
  std::unique_ptr<PageTrays> self(new PageTrays(std::move(on_activate), std::move(on_menu_item), std::move(options)));
  // The window's callback keeps this address, which stays the same when the unique_ptr is moved to
  // the caller.
  PageTrays* raw = self.get();
  // A top-level window, hidden: TaskbarCreated is a broadcast, and a menu
  // needs its owner in front.
  auto window = MessageWindow::create(
      L"velquor.page_trays", MessageWindow::Kind::HiddenTopLevel,
      [raw](UINT message, WPARAM wparam, LPARAM lparam) { return raw->on_message(message, wparam, lparam); });
  if (!window)
    return std::unexpected(describe("cannot create the page trays' window (error {})",
                                    static_cast<unsigned long>(window.error())));
  self->window_ = std::move(*window);
  self->taskbar_created_ = ::RegisterWindowMessageW(L"TaskbarCreated");
  // Without this, a program running elevated would not receive the broadcast from an Explorer of
  // lower integrity.
  if (self->taskbar_created_ != 0)
    ::ChangeWindowMessageFilterEx(self->window(), self->taskbar_created_, MSGFLT_ALLOW, nullptr);
  return self;
}

PageTrays::~PageTrays() {
  // The window still exists here, since members are destroyed after this body.
  for (const auto& [rid, icon] : icons_) {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = window();
    data.uID = icon.id;
    options_.notify(NIM_DELETE, &data);
  }
}

std::optional<UINT> PageTrays::icon_id(ports::Handle rid) const {
  const auto it = icons_.find(rid);
  if (it == icons_.end()) return std::nullopt;
  return it->second.id;
}

bool PageTrays::notify(DWORD message, const Icon& icon) {
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  data.hWnd = window();
  data.uID = icon.id;
  // Add and modify both send the full state. Under version 4 the standard tooltip shows only with
  // NIF_SHOWTIP.
  data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_SHOWTIP | NIF_STATE;
  data.uCallbackMessage = kCallbackMessage;
  data.hIcon = icon.image.get();
  copy_truncated(icon.tip, data.szTip, std::size(data.szTip));
  data.dwState = icon.visible ? 0 : NIS_HIDDEN;
  // The mask names the bits to change; without it a dwState of 0 would not unhide an icon.
  data.dwStateMask = NIS_HIDDEN;
  if (!options_.notify(message, &data)) return false;
  if (message == NIM_ADD) {
    // The version has to be set again after each add. It gives the layout on_message() reads:
    // event and id in lParam, position in wParam.
    data.uVersion = NOTIFYICON_VERSION_4;
    options_.notify(NIM_SETVERSION, &data);
  }
  return true;
}

// Counts on from the last id given, so after 3 comes 4 even if 3 was removed. After 65535 it goes
// back to 1; 0 is not given out.
std::optional<UINT> PageTrays::free_id() {
  for (UINT tried = 0; tried < kLastId; ++tried) {
    last_id_ = last_id_ >= kLastId ? 1 : last_id_ + 1;
    const bool taken = std::any_of(icons_.begin(), icons_.end(),
                                   [this](const auto& entry) { return entry.second.id == last_id_; });
    if (!taken) return last_id_;
  }
  return std::nullopt;
}

bool PageTrays::show(const ports::TrayIconState& state, const ports::MenuSnapshot* menu) {
  const auto existing = icons_.find(state.rid);
  // Only a new icon counts against the bound; one already shown can be updated when the map is
  // full.
  if (existing == icons_.end() && icons_.size() >= options_.max_icons) {
    base::diagnose(describe("a page tray icon was refused: {} icons are shown already", icons_.size()));
    return false;
  }

  // Built apart from the map, so a failure up to the end of the menu leaves an existing icon as it
  // was.
  Icon icon;
  auto image = icon_of(state.icon);
  if (!image) {
    base::diagnose(image.error());
    return false;
  }
  icon.image = std::move(*image);
  icon.tip = to_wide(state.tooltip.empty() ? state.title : state.tooltip);
  icon.visible = state.visible;
  if (menu != nullptr && !menu->rows.empty()) {
    auto built = build_tray_menu(*menu);
    if (!built) {
      base::diagnose(describe("cannot build a page tray icon's menu (error {})",
                              static_cast<unsigned long>(built.error())));
      return false;
    }
    icon.menu = std::make_shared<TrayMenu>(std::move(*built));
  }

  if (existing != icons_.end()) {
    icon.id = existing->second.id;
    // The old image stays alive until the shell has the new one. An icon
    // the shell lost (Explorer restarted unseen) is added again.
    const bool shown = notify(NIM_MODIFY, icon) || notify(NIM_ADD, icon);
    // Kept even when the shell refused both calls, so the icon can return when the taskbar is
    // recreated.
    existing->second = std::move(icon);
    return shown;
  }
  const auto id = free_id();
  if (!id) return false;
  icon.id = *id;
  // A new icon enters the map only once the shell has accepted it.
  if (!notify(NIM_ADD, icon)) {
    base::diagnose("the notification area refused a page tray icon");
    return false;
  }
  icons_.emplace(state.rid, std::move(icon));
  return true;
}

void PageTrays::remove(ports::Handle rid) {
  const auto it = icons_.find(rid);
  if (it == icons_.end()) return;
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  data.hWnd = window();
  data.uID = it->second.id;
  options_.notify(NIM_DELETE, &data);
  icons_.erase(it);
}

void PageTrays::open_menu(std::shared_ptr<TrayMenu> menu, POINT at) {
  // `menu` is ours until the end, whatever the loop inside the popup runs.
  const UINT chosen = options_.present(window(), menu->menu.get(), at);
  // The command is looked up in the menu that was on screen, even if show() has replaced it since.
  // A command without an item reports nothing.
  if (const auto item = menu->item_for_command(chosen); item && on_menu_item_) on_menu_item_(*item);
}

std::optional<LRESULT> PageTrays::on_message(UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == kCallbackMessage) {
    // For example, lParam 0x0005007B is icon 5 with WM_CONTEXTMENU (0x007B).
    const UINT id = HIWORD(lparam);
    const auto it = std::find_if(icons_.begin(), icons_.end(),
                                 [id](const auto& entry) { return entry.second.id == id; });
    if (it == icons_.end()) return 0;  // removed meanwhile
    // Only copies are used past this point: a handler may remove the icon.
    const ports::Handle rid = it->first;
    switch (interpret_page_tray_callback(LOWORD(lparam))) {
      case PageTrayAction::Activate:
        if (on_activate_) on_activate_(rid);
        break;
      case PageTrayAction::OpenMenu:
        // The macros sign-extend, as screens left of or above the primary one have negative
        // coordinates: 0xFFF6 is -10. Passing the shared pointer by value keeps the menu alive
        // while it is open.
        if (it->second.menu) open_menu(it->second.menu, POINT{GET_X_LPARAM(wparam), GET_Y_LPARAM(wparam)});
        break;
      case PageTrayAction::None: break;
    }
    return 0;
  }
  // The test for 0 matters: after a failed registration, the WM_NULL (0) that track_popup_menu()
  // posts to this window would otherwise add all icons again.
  if (taskbar_created_ != 0 && message == taskbar_created_) {
    // Explorer started again and knows none of them: all go back. A refusal
    // leaves that icon out until the next restart or its next show().
    for (const auto& [rid, icon] : icons_) notify(NIM_ADD, icon);
    return 0;
  }
  return std::nullopt;
}

}  // namespace velquor::platform::win32

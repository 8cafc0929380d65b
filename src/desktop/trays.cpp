/*
 * Keeps the tray icons that pages make, keyed by handle, and checks each request against the
 * limits and the shell's own texts before the desktop sees it. create and change both go through
 * apply, which works on a copy of the icon's state, and then draw, which hands the state and a
 * fresh menu snapshot to the display. Icons leave through remove, the cleanup given to the handle
 * issuer, or release_page, and each of these also takes them off the display. Clicks and menu
 * changes come in by handle and are matched against the same map.
 */
#include "desktop/trays.hpp"

#include <memory>

#include "desktop/failure.hpp"  // op_failure only
#include "desktop/tray.hpp"

namespace velquor::desktop {

namespace {

constexpr std::string_view kTrayNotShown = "the desktop did not take the tray icon";

// A text as a reader sees it: lower case, runs of spaces as one, none at the ends.
std::string plain(std::string_view text) {
  // A space is held back until the next visible character, so leading and trailing ones never
  // reach the result: "  Open   App " becomes "open app". Only ASCII letters are lowered; other
  // bytes pass unchanged, which keeps UTF-8 text whole.
  std::string out;
  bool space = false;
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      space = !out.empty();
      continue;
    }
    if (space) out.push_back(' ');
    space = false;
    out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  }
  return out;
}

// An empty shell text matches nothing, so a page may still clear its title when no shell title was
// given.
bool same_text(std::string_view a, std::string_view b) { return !b.empty() && plain(a) == plain(b); }

// Submenus are searched to any depth, so a shell text nested below an ordinary row is found too.
bool shows_shell_menu_text(const std::vector<MenuRow>& rows) {
  for (const MenuRow& row : rows) {
    for (const TrayMenuRow& shell_row : kTrayMenu)
      if (same_text(row.text, shell_row.text)) return true;
    if (shows_shell_menu_text(row.submenu)) return true;
  }
  return false;
}

}  // namespace

bool is_page_tray_id(std::string_view id) {
  if (id.empty() || id.size() > 64 || id == kTrayId) return false;
  for (char c : id) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '.' || c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

PageTrays::PageTrays(HandleIssuer& handles, const PageImages& images, const PageMenus& menus,
                     TrayDisplay& display, PageEventSink events, TrayLimits limits, std::string shell_title)
    : handles_(handles), images_(images), menus_(menus), display_(display), events_(std::move(events)),
      limits_(limits), shell_title_(std::move(shell_title)) {}

std::size_t PageTrays::count(const PageId& page) const {
  std::size_t n = 0;
  for (const auto& [h, e] : icons_) n += e.page == page;
  return n;
}

std::expected<PageTrays::Entry*, bridge::Error> PageTrays::find_icon(const PageId& page, Handle rid) {
  // known has proved the handle present and owned by the page, so at() cannot throw. The pointer
  // stays good until that icon is erased, because a map does not move its entries.
  if (auto ok = known(page, rid); !ok) return std::unexpected(ok.error());
  return &icons_.at(rid);
}

std::expected<void, bridge::Error> PageTrays::apply(Entry& entry, TrayOptions options, bool creating) {
  // The changes are gathered in a copy that replaces the entry's state only at the end, so a
  // refusal at any step leaves the icon as it was.
  TrayIconState next = entry.state;
  if (options.title) next.title = std::move(*options.title);
  if (options.tooltip) next.tooltip = std::move(*options.tooltip);
  // Title and tooltip are each held against both shell texts, so the shell's tooltip cannot come
  // back as a page's title.
  if (options.title && (same_text(next.title, shell_title_) || same_text(next.title, kTrayTooltip)))
    return std::unexpected(op_failure("a page's tray icon cannot take the shell's own title"));
  if (options.tooltip && (same_text(next.tooltip, shell_title_) || same_text(next.tooltip, kTrayTooltip)))
    return std::unexpected(op_failure("a page's tray icon cannot take the shell's own tooltip"));
  if (options.visible) next.visible = *options.visible;
  if (options.icon) {
    if (*options.icon == 0) {
      next.icon.reset();
    } else {
      const RgbaImage* image = images_.find(entry.page, *options.icon);
      if (image == nullptr)
        return std::unexpected(op_failure("no image with handle " + std::to_string(*options.icon)));
      if (image->width > limits_.max_icon_side || image->height > limits_.max_icon_side)
        return std::unexpected(op_failure("tray icons are at most 256 pixels on a side"));
      next.icon = *image;
    }
  }
  if (options.menu) {
    if (*options.menu != 0) {
      // The snapshot serves only this check. The state keeps the handle alone, and draw reads the
      // rows again.
      auto menu = menus_.snapshot(entry.page, *options.menu);
      if (!menu) return std::unexpected(op_failure("no menu with handle " + std::to_string(*options.menu)));
      if (shows_shell_menu_text(menu->rows))
        return std::unexpected(op_failure("a page's tray menu cannot show the shell's own menu texts"));
    }
    next.menu = *options.menu;
  }
  // Ids need to differ within one page only. The new entry is not in the map yet, so it cannot
  // clash with itself.
  if (creating && options.id) {
    for (const auto& [h, other] : icons_)
      if (other.page == entry.page && other.state.id == *options.id)
        return std::unexpected(op_failure("a tray icon with that id exists"));
    next.id = std::move(*options.id);
  }
  entry.state = std::move(next);
  return {};
}

bool PageTrays::draw(const Entry& entry) {
  std::optional<MenuSnapshot> menu;
  // The snapshot lives in this call, so the pointer given to show is good only until draw returns.
  // A menu that no longer exists is drawn as no menu.
  if (entry.state.menu != 0) menu = menus_.snapshot(entry.page, entry.state.menu);
  return display_.show(entry.state, menu ? &*menu : nullptr);
}

std::optional<TrayIconRef> PageTrays::find(const PageId& page, std::string_view id) const {
  for (const auto& [h, e] : icons_)
    if (e.page == page && e.state.id == id) return TrayIconRef{h, e.state.id};
  return std::nullopt;
}

std::expected<TrayIconRef, bridge::Error> PageTrays::create(const PageId& page, TrayOptions options) {
  if (count(page) >= limits_.max_icons_per_page)
    return std::unexpected(op_failure("tray.create: too many tray icons; remove some first"));
  Entry entry{page, {}};
  // Runs before a handle is issued, so a refused request leaves nothing to take back.
  if (auto done = apply(entry, std::move(options), true); !done) return std::unexpected(done.error());
  auto slot = std::make_shared<Handle>(0);
  // The cleanup needs the handle that issue has yet to return, so it reads it from a shared slot
  // filled on the next line. It also holds this, so the object must stay in place while the
  // cleanup can still run.
  entry.state.rid = handles_.issue(page, "tray icon", [this, page, slot] { close(page, *slot); });
  *slot = entry.state.rid;
  // Must follow issue, as the default id is made from the handle: 7 gives "velquor-page-7".
  if (entry.state.id.empty()) entry.state.id = "velquor-page-" + std::to_string(entry.state.rid);
  auto [it, inserted] = icons_.emplace(entry.state.rid, std::move(entry));
  if (!draw(it->second)) {
    // Nothing to hand the page: an icon it could change but nobody sees.
    const Handle rid = it->first;
    icons_.erase(it);
    handles_.retire(page, rid);
    return std::unexpected(op_failure(std::string(kTrayNotShown)));
  }
  return TrayIconRef{it->first, it->second.state.id};
}

std::expected<void, bridge::Error> PageTrays::change(const PageId& page, Handle rid, TrayOptions options) {
  auto entry = find_icon(page, rid);
  if (!entry) return std::unexpected(entry.error());
  // An id is fixed at creation; one sent with a change is dropped without an error.
  options.id.reset();
  if (auto done = apply(**entry, std::move(options), false); !done) return done;
  if (!draw(**entry)) return std::unexpected(op_failure(std::string(kTrayNotShown)));
  return {};
}

std::expected<void, bridge::Error> PageTrays::known(const PageId& page, Handle rid) const {
  auto it = icons_.find(rid);
  // Another page's icon gets the same answer as a handle that does not exist.
  if (it == icons_.end() || it->second.page != page)
    return std::unexpected(op_failure("no tray icon with handle " + std::to_string(rid)));
  return {};
}

std::expected<void, bridge::Error> PageTrays::remove(const PageId& page, Handle rid) {
  auto entry = find_icon(page, rid);
  if (!entry) return std::unexpected(entry.error());
  // The icon goes first, so a close for the same handle from here on finds nothing and returns
  // false.
  icons_.erase(rid);
  display_.remove(rid);
  handles_.retire(page, rid);
  return {};
}

void PageTrays::activated(Handle rid) {
  auto it = icons_.find(rid);
  // A click can name an icon that has already been removed; it is ignored, as is any click when no
  // event sink was given.
  if (it == icons_.end() || !events_) return;
  events_(it->second.page, TrayIconClicked{rid, it->second.state.id});
}

void PageTrays::menu_changed(Handle menu) {
  for (auto& [h, entry] : icons_) {
    if (entry.state.menu != menu) continue;
    // A menu that went, or now copies the shell's, leaves the icon without one.
    auto now = menus_.snapshot(entry.page, menu);
    // With the handle set to 0, later changes to that menu pass this icon by. The icon is drawn
    // again in either case, since a menu that stays may have new rows.
    if (!now || shows_shell_menu_text(now->rows)) entry.state.menu = 0;
    draw(entry);
  }
}

// The cleanup that create gives to the issuer. Unlike remove, it does not retire the handle.
bool PageTrays::close(const PageId& page, Handle handle) {
  auto it = icons_.find(handle);
  if (it == icons_.end() || it->second.page != page) return false;
  icons_.erase(it);
  display_.remove(handle);
  return true;
}

void PageTrays::release_page(const PageId& page) {
  // erase returns the next entry, so the iterator moves on by hand only when the icon is kept.
  for (auto it = icons_.begin(); it != icons_.end();) {
    if (it->second.page == page) {
      display_.remove(it->first);
      it = icons_.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace velquor::desktop

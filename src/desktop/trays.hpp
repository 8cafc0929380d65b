#pragma once

#include <cstddef>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "ports/invocation.hpp"
#include "ports/tray_display.hpp"
#include "desktop/page_events.hpp"
#include "desktop/page_handles.hpp"
#include "desktop/images.hpp"
#include "desktop/menus.hpp"

namespace velquor::desktop {

using ports::TrayDisplay;
using ports::TrayIconState;

// What a page asks of its tray icon. A field left empty leaves that part as
// it is (on a new icon: the default). Texts arrive bounded by
// TrayLimits::max_text_bytes, an id already checked by is_page_tray_id.
struct TrayOptions {
  std::optional<std::string> title = {};    // "" for none
  std::optional<std::string> tooltip = {};  // "" for none
  std::optional<bool> visible = {};
  std::optional<Handle> icon = {};  // an image of the page; 0 for the plain icon
  std::optional<Handle> menu = {};  // a root menu of the page; 0 for none
  std::optional<std::string> id = {};  // on a new icon only; else the shell picks one
};

// An icon as a page knows it.
struct TrayIconRef {
  Handle rid = 0;
  std::string id;
};

struct TrayLimits {
  std::size_t max_icons_per_page = 8;
  std::size_t max_text_bytes = 256;
  int max_icon_side = 256;
};

// A tray icon id: 1 to 64 bytes of [A-Za-z0-9._-], and never the shell's
// own icon's id, so a page cannot pass its icon off as the shell's.
bool is_page_tray_id(std::string_view id);

// Further tray icons made by pages, each owned by its page and removed with
// it. A page finds, changes and removes only its own; the shell's own icon
// is out of reach, and cannot be imitated: a page's icon never takes the
// shell's id, title, tooltip or menu texts (compared without regard to case
// or spacing), and one without an image of its own shows a plain one, not
// the shell's. A menu that takes up the shell's texts later comes off the
// icon. A primary click on one sends kTrayIconEvent
// {"rid", "id"} to its page; its menu's items report as menus do.
//
// The operations these serve are in docs/page-operations.md.
// Threads: main thread only.
class PageTrays {
 public:
  // `shell_title` is the title of the shell's own icon (the product name).
  PageTrays(HandleIssuer& handles, const PageImages& images, const PageMenus& menus,
            TrayDisplay& display, PageEventSink events, TrayLimits limits = {},
            std::string shell_title = {});

  const TrayLimits& limits() const { return limits_; }

  // The page's own icon with that id, or nothing.
  std::optional<TrayIconRef> find(const PageId& page, std::string_view id) const;
  // A new icon, drawn at once. Refused past the page's bound, for a text that
  // imitates the shell's, an id the page already uses, an unknown image or
  // menu, or when the desktop did not take the icon (nothing is kept then).
  std::expected<TrayIconRef, bridge::Error> create(const PageId& page, TrayOptions options);
  // Changes what `options` holds (its id is not read) and draws the icon
  // again; nothing changes when one part is refused.
  std::expected<void, bridge::Error> change(const PageId& page, Handle rid, TrayOptions options);
  std::expected<void, bridge::Error> remove(const PageId& page, Handle rid);
  // Refuses `rid` unless it is one of the page's icons, as the calls above
  // do; callers ask first so an unknown icon is named before any argument.
  std::expected<void, bridge::Error> known(const PageId& page, Handle rid) const;

  void activated(Handle rid);
  // A menu changed or went: icons showing it are drawn again.
  void menu_changed(Handle menu);

  bool close(const PageId& page, Handle handle);
  void release_page(const PageId& page);
  std::size_t count(const PageId& page) const;

 private:
  struct Entry {
    PageId page;
    TrayIconState state;
  };
  std::expected<Entry*, bridge::Error> find_icon(const PageId& page, Handle rid);
  // Puts what `options` holds into the icon, all or nothing.
  std::expected<void, bridge::Error> apply(Entry& entry, TrayOptions options, bool creating);
  bool draw(const Entry& entry);

  HandleIssuer& handles_;
  const PageImages& images_;
  const PageMenus& menus_;
  TrayDisplay& display_;
  PageEventSink events_;
  TrayLimits limits_;
  std::string shell_title_;
  std::map<Handle, Entry> icons_;
};

}  // namespace velquor::desktop

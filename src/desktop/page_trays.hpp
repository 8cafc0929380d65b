#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "ports/invocation.hpp"
#include "desktop/page_events.hpp"
#include "desktop/page_handles.hpp"
#include "desktop/page_images.hpp"
#include "desktop/page_menus.hpp"

namespace velquor::desktop {

// What a page's tray icon shows, as data.
struct TrayIconState {
  Handle rid = 0;
  std::string id;
  std::optional<RgbaImage> icon;  // nothing: the shell's own icon
  std::string title;
  std::string tooltip;
  bool visible = true;
  Handle menu = 0;
};

// Where page tray icons live. Carried out by the platform, main thread.
class TrayDisplay {
 public:
  virtual ~TrayDisplay() = default;
  // Creates the icon on its first call, updates it after; `menu` is the
  // icon's context menu, or nullptr for none. False when the icon is not on
  // the desktop (no session bus, or the desktop could not be offered it).
  virtual bool show(const TrayIconState& icon, const MenuSnapshot* menu) = 0;
  virtual void remove(Handle rid) = 0;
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
// Operations (short names after "tray."), see docs/page-operations.md.
// Threads: main thread only.
class PageTrays {
 public:
  // `shell_title` is the title of the shell's own icon (the product name).
  PageTrays(HandleIssuer& handles, const PageImages& images, const PageMenus& menus,
            TrayDisplay& display, PageEventSink events, TrayLimits limits = {},
            std::string shell_title = {});

  // `name` is the operation as the page called it ("menu.popup") or its
  // short form ("popup").
  bridge::Answer call(std::string_view name, const PageId& page, const nlohmann::json& args);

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
  std::expected<Entry*, bridge::Error> icon_arg(const PageId& page, const nlohmann::json& args,
                                                std::string_view operation);
  std::expected<void, bridge::Error> apply(Entry& entry, const nlohmann::json& args,
                                           std::string_view operation, bool creating);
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

/*
 * Carries out the tray operations of pages and keeps their icons in one map keyed by handle.
 * call() picks the operation; create and the setters pass their arguments through apply(), which
 * checks them and stores the new state, then through draw(), which hands that state and a fresh
 * menu snapshot to the display. close(), release_page() and menu_changed() work on the same map.
 * Each entry records its page, and lookups made for a page compare it, so a page reaches only its
 * own icons.
 */
#include "desktop/page_trays.hpp"

#include <memory>

#include "desktop/op_args.hpp"
#include "desktop/tray.hpp"

namespace velquor::desktop {

using nlohmann::json;

namespace {

constexpr std::string_view kTrayNotShown = "the desktop did not take the tray icon";

// A text as a reader sees it: lower case, runs of spaces as one, none at the ends.
std::string plain(std::string_view text) {
  // A run of spaces only sets a flag, and one space is written before the next other character. So
  // "  Open \t VELQUOR " gives "open velquor", with nothing left at either end.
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

// Only b is tested for being empty, so the shell's text must be passed second; an empty one
// matches nothing, not even a blank page text.
bool same_text(std::string_view a, std::string_view b) { return !b.empty() && plain(a) == plain(b); }

// Submenus are searched too, so a shell text is found however deep it is nested.
bool shows_shell_menu_text(const std::vector<MenuRow>& rows) {
  for (const MenuRow& row : rows) {
    for (const MenuEntry& entry : kTrayMenu)
      if (same_text(row.text, entry.text)) return true;
    if (shows_shell_menu_text(row.submenu)) return true;
  }
  return false;
}

}  // namespace

// The shell's id has to be refused by name, since "velquor-tray" would pass the length and
// character checks.
bool is_page_tray_id(std::string_view id) {
  if (id.empty() || id.size() > 64 || id == kTrayId) return false;
  for (char c : id) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '.' || c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

// The handle issuer, images, menus and display are kept by reference and must outlive this object.
// The closers given to the issuer capture this object, so it must still exist when one of them
// runs.
PageTrays::PageTrays(HandleIssuer& handles, const PageImages& images, const PageMenus& menus,
                     TrayDisplay& display, PageEventSink events, TrayLimits limits, std::string shell_title)
    : handles_(handles), images_(images), menus_(menus), display_(display), events_(std::move(events)),
      limits_(limits), shell_title_(std::move(shell_title)) {}

std::size_t PageTrays::count(const PageId& page) const {
  std::size_t n = 0;
  for (const auto& [h, e] : icons_) n += e.page == page;
  return n;
}

// Another page's icon gives the same error as a missing one, so the answer does not reveal that
// the handle is in use. The returned pointer leads into icons_ and holds until that entry is
// erased.
std::expected<PageTrays::Entry*, bridge::Error> PageTrays::icon_arg(const PageId& page, const json& args,
                                                                    std::string_view operation) {
  auto rid = OpArgs(operation, args).integer("rid", 1, INT64_MAX);
  if (!rid) return std::unexpected(rid.error());
  auto it = icons_.find(*rid);
  if (it == icons_.end() || it->second.page != page)
    return std::unexpected(op_failure("no tray icon with handle " + std::to_string(*rid)));
  return &it->second;
}

// Reads the keys the call carries into the icon; a key that is absent
// leaves its value as it is. Nothing changes unless every key is good.
std::expected<void, bridge::Error> PageTrays::apply(Entry& entry, const json& args,
                                                    std::string_view operation, bool creating) {
  OpArgs read(operation, args);
  TrayIconState next = entry.state;
  // A key given as null counts as present, unlike an absent one; that is how icon and menu are
  // cleared below.
  const auto present = [&](std::string_view key) { return read.member(key) != nullptr; };
  const auto text = [&](std::string_view key, std::string& into) -> std::expected<void, bridge::Error> {
    if (!present(key)) return {};
    auto value = read.optional_text(key);
    if (!value) return std::unexpected(value.error());
    if (*value && (*value)->size() > limits_.max_text_bytes)
      return std::unexpected(read.error("text too long for key", key));
    into = value->value_or("");
    return {};
  };
  if (auto done = text("title", next.title); !done) return done;
  if (auto done = text("tooltip", next.tooltip); !done) return done;
  for (const std::string_view key : {"title", "tooltip"}) {
    const std::string& value = key == "title" ? next.title : next.tooltip;
    if (present(key) && (same_text(value, shell_title_) || same_text(value, kTrayTooltip)))
      return std::unexpected(op_failure("a page's tray icon cannot take the shell's own " + std::string(key)));
  }
  if (present("visible")) {
    auto visible = read.optional_flag("visible");
    if (!visible) return std::unexpected(visible.error());
    next.visible = visible->value_or(true);
  }
  if (present("icon")) {
    if (read.member("icon")->is_null()) {
      next.icon.reset();
    } else {
      auto rid = read.integer("icon", 1, INT64_MAX);
      if (!rid) return std::unexpected(rid.error());
      const RgbaImage* image = images_.find(entry.page, *rid);
      if (image == nullptr) return std::unexpected(op_failure("no image with handle " + std::to_string(*rid)));
      if (image->width > limits_.max_icon_side || image->height > limits_.max_icon_side)
        return std::unexpected(op_failure("tray icons are at most 256 pixels on a side"));
      // The image itself goes into the state, so redraws do not ask images_ again. A menu is kept
      // only as its handle, and draw() reads its rows anew each time.
      next.icon = *image;
    }
  }
  if (present("menu")) {
    if (read.member("menu")->is_null()) {
      next.menu = 0;
    } else {
      auto rid = read.integer("menu", 1, INT64_MAX);
      if (!rid) return std::unexpected(rid.error());
      auto menu = menus_.snapshot(entry.page, *rid);
      if (!menu) return std::unexpected(op_failure("no menu with handle " + std::to_string(*rid)));
      if (shows_shell_menu_text(menu->rows))
        return std::unexpected(op_failure("a page's tray menu cannot show the shell's own menu texts"));
      next.menu = *rid;
    }
  }
  if (creating && present("id")) {
    auto id = read.text("id");
    if (!id) return std::unexpected(id.error());
    if (!is_page_tray_id(*id)) return std::unexpected(read.error("expected 1 to 64 letters, digits, '.', '_' or '-' (not the shell's own id) for key", "id"));
    // Ids must differ only within one page; another page may hold the same one. The new entry is
    // not in icons_ yet, so it cannot collide with itself.
    for (const auto& [h, other] : icons_)
      if (other.page == entry.page && other.state.id == *id)
        return std::unexpected(op_failure("a tray icon with that id exists"));
    next.id = std::move(*id);
  }
  entry.state = std::move(next);
  return {};
}

bool PageTrays::draw(const Entry& entry) {
  // The snapshot lives only for this call, and so does the pointer given to show(). A menu that no
  // longer exists is drawn as none.
  std::optional<MenuSnapshot> menu;
  if (entry.state.menu != 0) menu = menus_.snapshot(entry.page, entry.state.menu);
  return display_.show(entry.state, menu ? &*menu : nullptr);
}

bridge::Answer PageTrays::call(std::string_view name, const PageId& page, const json& args) {
  // Compared by the part after the kind; errors name the operation in full.
  const std::string_view operation = short_name(name);
  if (operation == "create") {
    if (count(page) >= limits_.max_icons_per_page)
      return std::unexpected(op_failure("tray.create: too many tray icons; remove some first"));
    Entry entry{page, {}};
    if (auto done = apply(entry, args, name, true); !done) return std::unexpected(done.error());
    // The closer needs the handle that issue() has yet to return, so it reads it through this
    // shared slot, filled right afterwards.
    auto slot = std::make_shared<Handle>(0);
    entry.state.rid = handles_.issue(page, "tray icon", [this, page, slot] { close(page, *slot); });
    *slot = entry.state.rid;
    // The default id needs the handle, which is issued only after apply() has passed, so it is set
    // here: handle 12 gives "velquor-page-12".
    if (entry.state.id.empty()) entry.state.id = "velquor-page-" + std::to_string(entry.state.rid);
    auto [it, inserted] = icons_.emplace(entry.state.rid, std::move(entry));
    if (!draw(it->second)) {
      // Nothing to hand the page: an icon it could change but nobody sees.
      const Handle rid = it->first;
      // The entry leaves icons_ before its handle is retired, so a close() for that handle would
      // find nothing and return false.
      icons_.erase(it);
      handles_.retire(page, rid);
      return std::unexpected(op_failure(std::string(kTrayNotShown)));
    }
    return json{{"rid", it->first}, {"id", it->second.state.id}};
  }
  if (operation == "find") {
    auto id = OpArgs(name, args).text("id");
    if (!id) return std::unexpected(id.error());
    for (const auto& [h, e] : icons_)
      if (e.page == page && e.state.id == *id) return json{{"rid", h}, {"id", e.state.id}};
    return nullptr;
  }
  auto entry = icon_arg(page, args, name);
  if (!entry) return std::unexpected(entry.error());
  if (operation == "remove") {
    // Copied first, because erasing the entry destroys the state the handle is read from.
    const Handle rid = (*entry)->state.rid;
    icons_.erase(rid);
    display_.remove(rid);
    handles_.retire(page, rid);
    return nullptr;
  }
  static constexpr std::pair<std::string_view, std::string_view> kSetters[] = {
      {"set_icon", "icon"}, {"set_menu", "menu"}, {"set_title", "title"},
      {"set_tooltip", "tooltip"}, {"set_visible", "visible"}};
  for (const auto& [setter, key] : kSetters) {
    if (operation != setter) continue;
    OpArgs read(name, args);
    // The one key the setter changes must be there (null clears it; a
    // visibility is a boolean).
    if (read.member(key) == nullptr) return std::unexpected(read.error("missing required key", key));
    if (key == "visible" && !read.member(key)->is_boolean())
      return std::unexpected(read.error("expected a boolean for key", key));
    // Passing on just this key keeps a setter to its own value: set_icon called with an extra
    // "title" leaves the title alone.
    json only = json::object();
    only[std::string(key)] = *read.member(key);
    if (auto done = apply(**entry, only, name, false); !done) return std::unexpected(done.error());
    if (!draw(**entry)) return std::unexpected(op_failure(std::string(kTrayNotShown)));
    return nullptr;
  }
  return std::unexpected(bridge::Error{bridge::ErrorKind::UnknownCommand,
                                       "Command tray." + std::string(name) + " not found"});
}

void PageTrays::activated(Handle rid) {
  auto it = icons_.find(rid);
  if (it == icons_.end() || !events_) return;
  events_(it->second.page, kTrayIconEvent, json{{"rid", rid}, {"id", it->second.state.id}});
}

void PageTrays::menu_changed(Handle menu) {
  for (auto& [h, entry] : icons_) {
    if (entry.state.menu != menu) continue;
    // A menu that went, or now copies the shell's, leaves the icon without one.
    auto now = menus_.snapshot(entry.page, menu);
    // The handle is cleared before drawing because draw() takes its own snapshot and would
    // otherwise show the refused rows. The loop then goes on, as several icons may use one menu.
    if (!now || shows_shell_menu_text(now->rows)) entry.state.menu = 0;
    draw(entry);
  }
}

bool PageTrays::close(const PageId& page, Handle handle) {
  auto it = icons_.find(handle);
  if (it == icons_.end() || it->second.page != page) return false;
  icons_.erase(it);
  display_.remove(handle);
  return true;
}

void PageTrays::release_page(const PageId& page) {
  for (auto it = icons_.begin(); it != icons_.end();) {
    if (it->second.page == page) {
      // The display is told while the iterator still points at the icon; erase then gives the next
      // position, so only kept icons need the increment.
      display_.remove(it->first);
      it = icons_.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace velquor::desktop

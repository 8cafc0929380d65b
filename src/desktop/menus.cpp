/*
 * Holds the menus that pages build, as two tables of menus and items keyed by handle and linked
 * both ways: a menu lists its items and an item names its parent, an item names its submenu and
 * that menu names its owner item, with 0 for no link. Edits check the page, change both ends of a
 * link, then call changed(), which redraws the bars showing that tree and tells the observer. The
 * display gets snapshots, and a chosen item comes back through activated() to the event sink. The
 * recursive walks rely on hanging_refused() keeping the links free of cycles.
 */
#include "desktop/menus.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <memory>

#include <utility>

#include "desktop/failure.hpp"  // op_failure only

namespace velquor::desktop {

namespace {

// The cast to unsigned char matters: std::tolower is undefined for negative values, which a plain
// char above 127 can have.
std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

constexpr std::array<std::string_view, 20> kNamedKeys{
    "Enter", "Tab", "Space", "Escape", "Backspace", "Delete", "Insert", "Home", "End", "PageUp",
    "PageDown", "Up", "Down", "Left", "Right", "Plus", "Minus", "Comma", "Period", "Slash"};

// Gives the one spelling under which a key is stored, or nullopt. A single letter is upper-cased
// and a digit kept; other single characters are refused, so a comma has to be written "Comma".
// Longer names match without regard to case, and "return" and "esc" are taken as "Enter" and
// "Escape".
std::optional<std::string> canonical_key(std::string_view key) {
  if (key.size() == 1) {
    const char c = key[0];
    if (std::isalpha(static_cast<unsigned char>(c)))
      return std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    if (std::isdigit(static_cast<unsigned char>(c))) return std::string(key);
    return std::nullopt;
  }
  const std::string low = lower(key);
  // A lone "f" was handled above as a letter, so digits is not empty here and digits[0] can be
  // read.
  if (low.size() >= 2 && low[0] == 'f') {
    const std::string digits = low.substr(1);
    // At most two digits reach std::stoi, so it cannot overflow. A leading zero is refused: "F5"
    // passes, "F05" does not, and "F25" fails the range test below and matches no named key
    // either.
    if (digits.size() <= 2 && std::all_of(digits.begin(), digits.end(), ::isdigit) && digits[0] != '0') {
      const int n = std::stoi(digits);
      if (n >= 1 && n <= 24) return "F" + digits;
    }
  }
  for (std::string_view named : kNamedKeys)
    if (lower(named) == low) return std::string(named);
  if (low == "return") return "Enter";
  if (low == "esc") return "Escape";
  return std::nullopt;
}

}  // namespace

// Reads modifiers up to the last '+' and one key after it. "shift+ctrl+f5" sets the Shift and Ctrl
// bits in two passes and ends with key "F5". A key alone is accepted, while a modifier alone such
// as "Ctrl" is not, since the last part must be a key.
std::optional<Accelerator> parse_accelerator(std::string_view text) {
  Accelerator accelerator;
  std::size_t start = 0;
  for (;;) {
    const std::size_t plus = text.find('+', start);
    // "Ctrl++" would be Ctrl and Plus; it is written "Ctrl+Plus" instead.
    const std::string_view part = text.substr(start, plus == std::string_view::npos ? plus : plus - start);
    // Covers empty text, a leading or doubled '+', and a trailing one: after "Ctrl+" start equals
    // the size and the last part is empty.
    if (part.empty()) return std::nullopt;
    if (plus == std::string_view::npos) {
      auto key = canonical_key(part);
      if (!key) return std::nullopt;
      accelerator.key = std::move(*key);
      return accelerator;
    }
    const std::string mod = lower(part);
    unsigned bit = 0;
    if (mod == "ctrl" || mod == "control" || mod == "cmdorctrl" || mod == "commandorcontrol") bit = Accelerator::Ctrl;
    else if (mod == "shift") bit = Accelerator::Shift;
    else if (mod == "alt" || mod == "option") bit = Accelerator::Alt;
    else if (mod == "super" || mod == "meta") bit = Accelerator::Super;
    // Refuses an unknown modifier as well as a repeated one. Synonyms share a bit, so
    // "Ctrl+Control+A" counts as a repeat.
    if (bit == 0 || (accelerator.modifiers & bit) != 0) return std::nullopt;
    accelerator.modifiers |= bit;
    start = plus + 1;
  }
}

// The modifiers come out in a fixed order whatever order they were typed in: "alt+ctrl+k" is
// parsed and written back as "Ctrl+Alt+K", which parse_accelerator() reads again to the same
// value.
std::string accelerator_text(const Accelerator& accelerator) {
  std::string text;
  if (accelerator.modifiers & Accelerator::Ctrl) text += "Ctrl+";
  if (accelerator.modifiers & Accelerator::Shift) text += "Shift+";
  if (accelerator.modifiers & Accelerator::Alt) text += "Alt+";
  if (accelerator.modifiers & Accelerator::Super) text += "Super+";
  return text + accelerator.key;
}

PageMenus::PageMenus(HandleIssuer& handles, const PageImages& images, MenuDisplay& display,
                     PageEventSink events, MenuLimits limits)
    : handles_(handles), images_(images), display_(display), events_(std::move(events)), limits_(limits) {}

// The close callback is made before the handle exists, so it reads the handle through a shared
// slot that is set once issue() returns.
Handle PageMenus::issue(const PageId& page, std::string_view kind) {
  auto slot = std::make_shared<Handle>(0);
  const Handle handle = handles_.issue(page, kind, [this, page, slot] { close(page, *slot); });
  *slot = handle;
  return handle;
}

// The observer gets the root handle of a tree that changed, or the handle of a menu that is gone.
// Setting an empty function turns it off.
void PageMenus::set_change_observer(std::function<void(Handle)> observer) { observer_ = std::move(observer); }

// Menus and items count together against max_objects_per_page; each comparison adds 0 or 1.
std::size_t PageMenus::count(const PageId& page) const {
  std::size_t n = 0;
  for (const auto& [h, m] : menus_) n += m.page == page;
  for (const auto& [h, i] : items_) n += i.page == page;
  return n;
}

std::expected<PageMenus::Menu*, bridge::Error> PageMenus::find_menu(const PageId& page, Handle menu) {
  auto found = std::as_const(*this).find_menu(page, menu);
  if (!found) return std::unexpected(found.error());
  // The cast is sound because this overload runs on a non-const object, so the entry found is not
  // const itself.
  return const_cast<Menu*>(*found);
}

std::expected<const PageMenus::Menu*, bridge::Error> PageMenus::find_menu(const PageId& page,
                                                                          Handle menu) const {
  auto it = menus_.find(menu);
  // Another page's menu gives the same error as a handle that does not exist, so a page cannot
  // tell the two apart.
  if (it == menus_.end() || it->second.page != page)
    return std::unexpected(op_failure("no menu with handle " + std::to_string(menu)));
  return &it->second;
}

std::expected<PageMenus::Item*, bridge::Error> PageMenus::find_item(const PageId& page, Handle item) {
  auto found = std::as_const(*this).find_item(page, item);
  if (!found) return std::unexpected(found.error());
  return const_cast<Item*>(*found);
}

std::expected<const PageMenus::Item*, bridge::Error> PageMenus::find_item(const PageId& page,
                                                                          Handle item) const {
  auto it = items_.find(item);
  if (it == items_.end() || it->second.page != page)
    return std::unexpected(op_failure("no menu item with handle " + std::to_string(item)));
  return &it->second;
}

// Success with nullopt means no icon was asked for (handle 0), which differs from the error for an
// unknown or oversized image. The pixels are copied, so an item keeps its icon after the page
// closes the image.
std::expected<std::optional<RgbaImage>, bridge::Error> PageMenus::icon_image(const PageId& page,
                                                                             Handle icon) const {
  if (icon == 0) return std::nullopt;
  const RgbaImage* image = images_.find(page, icon);
  if (image == nullptr) return std::unexpected(op_failure("no image with handle " + std::to_string(icon)));
  if (image->width > limits_.max_icon_side || image->height > limits_.max_icon_side)
    return std::unexpected(op_failure("menu icons are at most 256 pixels on a side"));
  return *image;
}

// Climbs from a menu to its owner item and on to the menu holding that item. A menu whose owner
// item is loose is its own root, and a handle that is no menu comes back unchanged. The step bound
// makes the walk end whatever the links are.
Handle PageMenus::root_of(Handle menu) const {
  for (int depth = 0; depth < 64; ++depth) {
    auto it = menus_.find(menu);
    if (it == menus_.end() || it->second.owner_item == 0) return menu;
    auto item = items_.find(it->second.owner_item);
    if (item == items_.end() || item->second.parent == 0) return menu;
    menu = item->second.parent;
  }
  return menu;
}

// Whether target_menu is menu itself or hangs somewhere below it.
bool PageMenus::contains(Handle menu, Handle target_menu) const {
  // A menu counts as lying within itself, so hanging it from one of its own items is refused too.
  if (menu == target_menu) return true;
  auto it = menus_.find(menu);
  if (it == menus_.end()) return false;
  for (Handle item : it->second.items) {
    auto found = items_.find(item);
    if (found != items_.end() && found->second.submenu != 0 && contains(found->second.submenu, target_menu))
      return true;
  }
  return false;
}

// The menu's place in its tree: 1 for a menu that hangs from no item in a
// menu, 2 for its submenus, and so on.
std::size_t PageMenus::level_of(Handle menu) const {
  const Handle root = root_of(menu);
  std::size_t level = 1;
  while (menu != root) {
    // These are the links root_of() has just followed, so the at() lookups find their entries.
    menu = items_.at(menus_.at(menu).owner_item).parent;
    ++level;
  }
  return level;
}

// How many menus the longest chain of submenus from `menu` down holds, the
// menu itself included.
std::size_t PageMenus::depth_below(Handle menu) const {
  auto it = menus_.find(menu);
  // 0 for an unknown menu; a known menu without submenus gives 1.
  if (it == menus_.end()) return 0;
  std::size_t deepest = 0;
  for (Handle item : it->second.items) {
    auto found = items_.find(item);
    if (found != items_.end() && found->second.submenu != 0)
      deepest = std::max(deepest, depth_below(found->second.submenu));
  }
  return 1 + deepest;
}

// Must be asked before a submenu's item is put into `menu`. A cycle would leave contains(),
// depth_below() and row() recursing without end.
std::optional<bridge::Error> PageMenus::hanging_refused(Handle submenu, Handle menu,
                                                        std::string_view operation) const {
  if (contains(submenu, menu)) return op_failure(std::string(operation) + ": a menu cannot hold itself");
  // The whole chain is measured, not just the new link. With a max_depth of 3, a menu at level 2
  // cannot take a submenu that holds one more menu below it: 2 + 2 is 4.
  if (level_of(menu) + depth_below(submenu) > limits_.max_depth)
    return op_failure(std::string(operation) + ": menus nest at most " + std::to_string(limits_.max_depth) +
                      " levels deep");
  return std::nullopt;
}

// Draws again, wherever it shows, the menu tree that `handle` (a menu or an
// item) belongs to.
void PageMenus::changed(Handle handle) {
  Handle menu = handle;
  if (auto item = items_.find(handle); item != items_.end()) {
    // A loose item shows nowhere, so there is nothing to redraw and no tree to report.
    if (item->second.parent == 0) return;
    menu = item->second.parent;
  }
  const Handle root = root_of(menu);
  for (const auto& [label, shown] : bars_) {
    // Bars are recorded by the menu they were given, so a change deep in a submenu is matched
    // through its root.
    if (shown.second != root) continue;
    if (auto data = snapshot(shown.first, root)) display_.show_bar(label, &*data);
  }
  if (observer_) observer_(root);
}

// Builds the row and, for a submenu item, the rows below it by recursion. The handle must be in
// items_, since at() throws otherwise; a submenu item whose menu was closed gets no rows.
MenuRow PageMenus::row(Handle handle) const {
  const Item& item = items_.at(handle);
  MenuRow out{handle, item.kind, item.text, item.enabled, item.checked, item.accelerator, item.icon, {}};
  if (item.kind == MenuItemKind::Submenu && item.submenu != 0) {
    auto sub = menus_.find(item.submenu);
    if (sub != menus_.end())
      for (Handle child : sub->second.items) out.submenu.push_back(row(child));
  }
  return out;
}

// Gives nullopt when the menu is gone or belongs to another page. An empty menu still gives a
// snapshot, with no rows.
std::optional<MenuSnapshot> PageMenus::snapshot(const PageId& page, Handle menu) const {
  auto it = menus_.find(menu);
  if (it == menus_.end() || it->second.page != page) return std::nullopt;
  MenuSnapshot out{menu, {}};
  for (Handle item : it->second.items) out.rows.push_back(row(item));
  return out;
}

ItemFacts PageMenus::describe(Handle handle) const {
  const Item& item = items_.at(handle);
  ItemFacts facts{handle, item.kind, item.id, item.text, item.enabled, item.checked, item.accelerator, std::nullopt};
  // Set for submenu items alone, and 0 when the submenu has since been closed.
  if (item.kind == MenuItemKind::Submenu) facts.submenu = item.submenu;
  return facts;
}

// Makes a loose item; the caller links it into a menu. `into` is the menu it is meant for, or 0
// for none, in which case place() checks the nesting later. What can be refused is tested before
// issue(), so a refused item uses up no handle and leaves the submenu's owner untouched.
std::expected<Handle, bridge::Error> PageMenus::new_item(const PageId& page, ItemSpec spec,
                                                         std::string_view operation, Handle into) {
  Item item;
  item.page = page;
  item.kind = spec.kind;
  item.id = std::move(spec.id);
  // A separator gets no text, and below only a check item can start out checked, whatever the spec
  // says.
  if (item.kind != MenuItemKind::Separator) item.text = std::move(spec.text);
  item.enabled = spec.enabled;
  item.checked = item.kind == MenuItemKind::Check && spec.checked;
  item.accelerator = std::move(spec.accelerator);
  auto icon = icon_image(page, spec.icon);
  if (!icon) return std::unexpected(icon.error());
  item.icon = std::move(*icon);
  Handle submenu = 0;
  if (item.kind == MenuItemKind::Submenu) {
    auto sub = find_menu(page, spec.submenu);
    if (!sub) return std::unexpected(sub.error());
    // A menu hangs from at most one item, because owner_item has room for one handle.
    if ((*sub)->owner_item != 0) return std::unexpected(op_failure("that menu is already a submenu"));
    submenu = spec.submenu;
    // create's own menu has its handle already, and a page can tell which
    // it will be.
    if (into != 0)
      if (auto refused = hanging_refused(submenu, into, operation)) return std::unexpected(*refused);
  }
  if (count(page) >= limits_.max_objects_per_page)
    return std::unexpected(op_failure(std::string(operation) + ": too many menus and items; close some first"));
  const Handle handle = issue(page, "menu item");
  item.submenu = submenu;
  // The other end of the link: from here on the menu counts as a submenu and cannot be popped up
  // or shown as a bar by itself.
  if (submenu != 0) menus_.at(submenu).owner_item = handle;
  items_.emplace(handle, std::move(item));
  return handle;
}

// The menu is stored first, because new_item() needs its handle to check nesting. It counts
// against the bound as well: with room for 3 objects, the menu and two items fit and a third item
// is refused.
std::expected<Handle, bridge::Error> PageMenus::create(const PageId& page, std::vector<ItemSpec> items) {
  if (count(page) >= limits_.max_objects_per_page)
    return std::unexpected(op_failure("menu.create: too many menus and items; close some first"));
  const Handle menu = issue(page, "menu");
  menus_.emplace(menu, Menu{page, {}, 0});
  for (ItemSpec& spec : items) {
    auto made = new_item(page, std::move(spec), "menu.create", menu);
    if (!made) {
      erase_menu(menu);
      return std::unexpected(made.error());
    }
    // Both ends of the link are set here. No redraw is needed, as a menu this new is in no bar.
    menus_.at(menu).items.push_back(*made);
    items_.at(*made).parent = menu;
  }
  return menu;
}

std::expected<Handle, bridge::Error> PageMenus::create_item(const PageId& page, ItemSpec spec) {
  return new_item(page, std::move(spec), "menu.create_item");
}

// Serves append, prepend and insert, and moves an item that already sits in a menu. The lookups
// and the nesting test come before detach(), so a refused move leaves the item where it was.
std::expected<void, bridge::Error> PageMenus::place(const PageId& page, Handle menu, Handle item,
                                                    std::optional<std::size_t> position,
                                                    std::string_view operation) {
  auto found_menu = find_menu(page, menu);
  if (!found_menu) return std::unexpected(found_menu.error());
  auto found_item = find_item(page, item);
  if (!found_item) return std::unexpected(found_item.error());
  Item& entry = **found_item;
  if (entry.submenu != 0)
    if (auto refused = hanging_refused(entry.submenu, menu, operation)) return std::unexpected(*refused);
  if (entry.parent != 0) detach(item);
  auto& list = (*found_menu)->items;
  // Measured after the detach, so within one menu the position counts without the moved item:
  // moving A to 2 in A, B, C gives B, C, A. No position means the end, and one past the end is cut
  // back to it.
  const std::size_t at = std::min(position.value_or(list.size()), list.size());
  list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), item);
  entry.parent = menu;
  changed(menu);
  return {};
}

std::expected<void, bridge::Error> PageMenus::append(const PageId& page, Handle menu, Handle item) {
  return place(page, menu, item, std::nullopt, "menu.append");
}

std::expected<void, bridge::Error> PageMenus::prepend(const PageId& page, Handle menu, Handle item) {
  return place(page, menu, item, 0, "menu.prepend");
}

std::expected<void, bridge::Error> PageMenus::insert(const PageId& page, Handle menu, Handle item,
                                                     std::size_t position) {
  return place(page, menu, item, position, "menu.insert");
}

// Takes the item out of its menu but keeps it alive and loose, to be placed again or closed.
void PageMenus::detach(Handle item) {
  Item& entry = items_.at(item);
  if (entry.parent == 0) return;
  const Handle parent = entry.parent;
  auto& list = menus_.at(parent).items;
  std::erase(list, item);
  entry.parent = 0;
  // The old parent is passed, not the item: the item's parent is 0 by now, and changed() would
  // return without redrawing.
  changed(parent);
}

std::expected<Handle, bridge::Error> PageMenus::remove(const PageId& page, Handle menu, Handle item) {
  auto found_menu = find_menu(page, menu);
  if (!found_menu) return std::unexpected(found_menu.error());
  auto found_item = find_item(page, item);
  if (!found_item) return std::unexpected(found_item.error());
  // The item must sit directly in that menu; one inside a submenu of it does not count.
  if ((*found_item)->parent != menu) return std::unexpected(op_failure("the item is not in that menu"));
  detach(item);
  return item;
}

std::expected<Handle, bridge::Error> PageMenus::remove_at(const PageId& page, Handle menu,
                                                          std::size_t position) {
  auto found = find_menu(page, menu);
  if (!found) return std::unexpected(found.error());
  // Unlike in place(), a position past the end is an error here and is not cut back.
  if (position >= (*found)->items.size()) return std::unexpected(op_failure("no item at that position"));
  // Read before detach(), which shrinks the list and moves later items into this position.
  const Handle item = (*found)->items[position];
  detach(item);
  return item;
}

// Lists the menu's direct items in order. Submenus are not opened up; a submenu item's facts carry
// the handle to ask with.
std::expected<std::vector<ItemFacts>, bridge::Error> PageMenus::items(const PageId& page, Handle menu) const {
  auto found = find_menu(page, menu);
  if (!found) return std::unexpected(found.error());
  std::vector<ItemFacts> out;
  for (Handle item : (*found)->items) out.push_back(describe(item));
  return out;
}

std::expected<void, bridge::Error> PageMenus::popup(const PageId& page, std::string_view window_label,
                                                    Handle menu) {
  auto found = find_menu(page, menu);
  if (!found) return std::unexpected(found.error());
  if ((*found)->owner_item != 0) return std::unexpected(op_failure("a submenu is shown through its item"));
  auto data = snapshot(page, menu);
  // data has a value here, since find_menu() has already passed the same tests as snapshot(). An
  // empty menu is refused for a popup, though show_as_bar() accepts one.
  if (data->rows.empty()) return std::unexpected(op_failure("the menu has no items to show"));
  switch (display_.popup(window_label, *data)) {
    case PopupResult::Shown:
      break;
    case PopupResult::WindowNotShown:
    case PopupResult::NotFocused:
      return std::unexpected(op_failure("a menu pops up only over a shown window that has the focus"));
    case PopupResult::NoUserGesture:
      return std::unexpected(op_failure("a menu pops up only right after the user clicked or typed in the window"));
  }
  return {};
}

std::expected<void, bridge::Error> PageMenus::show_as_bar(const PageId& page, std::string_view window_label,
                                                          std::optional<Handle> menu) {
  if (!menu) {
    auto it = bars_.find(window_label);
    // Taking down a bar the page does not own, or one that is not there, succeeds and does
    // nothing.
    if (it == bars_.end() || it->second.first != page) return {};
    bars_.erase(it);
    display_.show_bar(window_label, nullptr);
    return {};
  }
  auto found = find_menu(page, *menu);
  if (!found) return std::unexpected(found.error());
  if ((*found)->owner_item != 0) return std::unexpected(op_failure("a submenu is shown through its item"));
  auto data = snapshot(page, *menu);
  // Remembered so that changed() can redraw the bar. The menu hangs from no item at this point, so
  // its own handle is the root that changed() looks for.
  bars_.insert_or_assign(std::string(window_label), std::make_pair(page, *menu));
  display_.show_bar(window_label, &*data);
  return {};
}

std::expected<ItemFacts, bridge::Error> PageMenus::item(const PageId& page, Handle item) const {
  auto found = find_item(page, item);
  if (!found) return std::unexpected(found.error());
  return describe(item);
}

// The shared road of the item setters: find the page's item, apply the change, redraw. A `change`
// that fails must do so before writing to the item, since an error skips the redraw and nothing is
// rolled back.
std::expected<void, bridge::Error> PageMenus::change_item(
    const PageId& page, Handle item, const std::function<std::expected<void, bridge::Error>(Item&)>& change) {
  auto found = find_item(page, item);
  if (!found) return std::unexpected(found.error());
  if (auto done = change(**found); !done) return done;
  changed(item);
  return {};
}

std::expected<void, bridge::Error> PageMenus::set_item_text(const PageId& page, Handle item, std::string text) {
  return change_item(page, item, [&](Item& entry) -> std::expected<void, bridge::Error> {
    entry.text = std::move(text);
    return {};
  });
}

std::expected<void, bridge::Error> PageMenus::set_item_enabled(const PageId& page, Handle item, bool enabled) {
  return change_item(page, item, [&](Item& entry) -> std::expected<void, bridge::Error> {
    entry.enabled = enabled;
    return {};
  });
}

std::expected<void, bridge::Error> PageMenus::set_item_checked(const PageId& page, Handle item, bool checked) {
  return change_item(page, item, [&](Item& entry) -> std::expected<void, bridge::Error> {
    if (entry.kind != MenuItemKind::Check) return std::unexpected(op_failure("only a check item has a check mark"));
    entry.checked = checked;
    return {};
  });
}

// Passing nullopt takes the accelerator away.
std::expected<void, bridge::Error> PageMenus::set_item_accelerator(const PageId& page, Handle item,
                                                                   std::optional<Accelerator> accelerator) {
  return change_item(page, item, [&](Item& entry) -> std::expected<void, bridge::Error> {
    entry.accelerator = std::move(accelerator);
    return {};
  });
}

// Handle 0 removes the icon. When the image is refused, the old icon stays.
std::expected<void, bridge::Error> PageMenus::set_item_icon(const PageId& page, Handle item, Handle icon) {
  return change_item(page, item, [&](Item& entry) -> std::expected<void, bridge::Error> {
    auto image = icon_image(page, icon);
    if (!image) return std::unexpected(image.error());
    entry.icon = std::move(*image);
    return {};
  });
}

void PageMenus::activated(Handle handle) {
  auto it = items_.find(handle);
  // The item may have been closed while a menu holding it was still showing, so an unknown handle
  // is ignored.
  if (it == items_.end()) return;
  Item& item = it->second;
  if (!item.enabled || item.kind == MenuItemKind::Separator || item.kind == MenuItemKind::Submenu) return;
  if (item.kind == MenuItemKind::Check) {
    // Flipped before the event is sent, so the page is told the new state: choosing an unchecked
    // item reports checked as true.
    item.checked = !item.checked;
    changed(handle);
  }
  if (events_) events_(item.page, MenuItemChosen{handle, item.id, item.checked});
}

void PageMenus::erase_item(Handle handle) {
  auto it = items_.find(handle);
  if (it == items_.end()) return;
  // Must run while the item is still in items_, where detach() looks it up. A handle left in the
  // parent's list would make row() throw on its next lookup.
  if (it->second.parent != 0) detach(handle);
  if (it->second.submenu != 0) {
    auto sub = menus_.find(it->second.submenu);
    // The submenu outlives its item and becomes a menu of its own, free to be shown or hung
    // elsewhere.
    if (sub != menus_.end()) sub->second.owner_item = 0;
  }
  items_.erase(handle);
}

void PageMenus::erase_menu(Handle handle) {
  auto it = menus_.find(handle);
  if (it == menus_.end()) return;
  // Its items stay the page's, loose, until closed themselves.
  for (Handle item : it->second.items)
    if (auto found = items_.find(item); found != items_.end()) found->second.parent = 0;
  if (it->second.owner_item != 0) {
    auto owner = items_.find(it->second.owner_item);
    if (owner != items_.end()) {
      // The item keeps its kind but loses its rows. Cleared before changed(), so the redraw
      // already shows it without them.
      owner->second.submenu = 0;
      changed(owner->first);
    }
  }
  for (auto bar = bars_.begin(); bar != bars_.end();) {
    if (bar->second.second == handle) {
      display_.show_bar(bar->first, nullptr);
      // erase() returns the next entry, which is why the loop advances only in the other branch.
      bar = bars_.erase(bar);
    } else {
      ++bar;
    }
  }
  menus_.erase(handle);
  // Told last, when the menu is out of the table: an observer that asks for its snapshot gets
  // nullopt and can drop what it kept.
  if (observer_) observer_(handle);
}

// The handle may name a menu or an item, and both tables are tried. The answer is false for an
// unknown handle or another page's. The callbacks made in issue() end here too.
bool PageMenus::close(const PageId& page, Handle handle) {
  if (auto menu = menus_.find(handle); menu != menus_.end() && menu->second.page == page) {
    erase_menu(handle);
    return true;
  }
  if (auto item = items_.find(handle); item != items_.end() && item->second.page == page) {
    erase_item(handle);
    return true;
  }
  return false;
}

// Drops everything at once, without detach() or redraws in between. That is enough because links
// are made only between menus and items of one page, so nothing that stays behind points at what
// goes.
void PageMenus::release_page(const PageId& page) {
  for (auto bar = bars_.begin(); bar != bars_.end();) {
    if (bar->second.first == page) {
      display_.show_bar(bar->first, nullptr);
      bar = bars_.erase(bar);
    } else {
      ++bar;
    }
  }
  // The handles are gathered first, because the observer is told of them at the end, once the
  // page's menus and items are all gone.
  std::vector<Handle> menus;
  for (const auto& [h, m] : menus_) if (m.page == page) menus.push_back(h);
  for (Handle h : menus) menus_.erase(h);
  std::erase_if(items_, [page](const auto& entry) { return entry.second.page == page; });
  if (observer_) for (Handle h : menus) observer_(h);
}

}  // namespace velquor::desktop

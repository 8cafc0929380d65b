/*
 * Holds the menus and menu items that pages make, and the menu bar each window shows. Menus list
 * their items, items point back to their parent menu, and a submenu and its item point at each
 * other; placing, detaching and erasing must keep both ends of these links in step. Operations
 * arrive at call(), which resolves handles for the calling page, changes the tree and lets
 * changed() redraw the bars that show it. The display receives snapshots, and a chosen item comes
 * back through activated(). Nesting is checked before a link is made, and the recursive walks rely
 * on that to end.
 */
#include "desktop/page_menus.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <memory>

#include "desktop/op_args.hpp"

namespace velquor::desktop {

using nlohmann::json;

namespace {

// Works byte by byte. The cast to unsigned char is needed because tolower() is undefined for
// negative char values.
std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

constexpr std::array<std::string_view, 20> kNamedKeys{
    "Enter", "Tab", "Space", "Escape", "Backspace", "Delete", "Insert", "Home", "End", "PageUp",
    "PageDown", "Up", "Down", "Left", "Right", "Plus", "Minus", "Comma", "Period", "Slash"};

// Brings the spellings of a key to one form: "k" gives "K", "f5" gives "F5", "pageup" gives
// "PageUp" and "esc" gives "Escape". Single characters other than letters and digits are refused,
// so a comma has to be written "Comma".
std::optional<std::string> canonical_key(std::string_view key) {
  if (key.size() == 1) {
    const char c = key[0];
    if (std::isalpha(static_cast<unsigned char>(c)))
      return std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    if (std::isdigit(static_cast<unsigned char>(c))) return std::string(key);
    return std::nullopt;
  }
  const std::string low = lower(key);
  if (low.size() >= 2 && low[0] == 'f') {
    const std::string digits = low.substr(1);
    // At most two digits reach stoi, so it cannot overflow, and a leading zero is refused. "f24"
    // passes; "f05" and "f25" fall through to the names below and match none.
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

// Gives the same words that new_item() accepts for "kind", so what describe() reports can be sent
// back.
std::string_view kind_name(MenuItemKind kind) {
  switch (kind) {
    case MenuItemKind::Check: return "check";
    case MenuItemKind::Separator: return "separator";
    case MenuItemKind::Submenu: return "submenu";
    case MenuItemKind::Normal: break;
  }
  return "normal";
}

}  // namespace

// Splits at each '+': the last part is the key and the parts before it are modifiers, in any order
// and case. "shift+ctrl+k" gives Shift and Ctrl with the key "K", and a key without modifiers is
// accepted.
std::optional<Accelerator> parse_accelerator(std::string_view text) {
  Accelerator accelerator;
  std::size_t start = 0;
  for (;;) {
    const std::size_t plus = text.find('+', start);
    // "Ctrl++" would be Ctrl and Plus; it is written "Ctrl+Plus" instead.
    const std::string_view part = text.substr(start, plus == std::string_view::npos ? plus : plus - start);
    // Covers empty text, a leading '+' and a trailing one: "Ctrl+" leaves an empty last part.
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
    // Refuses unknown modifiers and repeated ones, also under another name: "Ctrl+Control+K" sets
    // the same bit twice.
    if (bit == 0 || (accelerator.modifiers & bit) != 0) return std::nullopt;
    accelerator.modifiers |= bit;
    start = plus + 1;
  }
}

// Writes modifiers in a fixed order, so "shift+ctrl+k" once parsed reads "Ctrl+Shift+K". The
// result parses back to the same accelerator.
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

// The release callback is built before its handle exists, so it takes the handle from a shared
// slot that is filled in after issue() returns. The callback calls close(), which finds nothing if
// the object has already gone.
Handle PageMenus::issue(const PageId& page, std::string_view kind) {
  auto slot = std::make_shared<Handle>(0);
  const Handle handle = handles_.issue(page, kind, [this, page, slot] { close(page, *slot); });
  *slot = handle;
  return handle;
}

void PageMenus::set_change_observer(std::function<void(Handle)> observer) { observer_ = std::move(observer); }

// Menus and items share one limit: a menu with two items counts as 3.
std::size_t PageMenus::count(const PageId& page) const {
  std::size_t n = 0;
  for (const auto& [h, m] : menus_) n += m.page == page;
  for (const auto& [h, i] : items_) n += i.page == page;
  return n;
}

// Resolves a menu handle for the calling page only; another page's menu is reported as not
// existing. The pointer leads into menus_ and must not be used once that menu is erased.
std::expected<PageMenus::Menu*, bridge::Error> PageMenus::menu_arg(const PageId& page, const json& args,
                                                                   std::string_view operation,
                                                                   std::string_view key) {
  auto handle = OpArgs(operation, args).integer(key, 1, INT64_MAX);
  if (!handle) return std::unexpected(handle.error());
  auto it = menus_.find(*handle);
  if (it == menus_.end() || it->second.page != page)
    return std::unexpected(op_failure("no menu with handle " + std::to_string(*handle)));
  return &it->second;
}

std::expected<PageMenus::Item*, bridge::Error> PageMenus::item_arg(const PageId& page, const json& args,
                                                                   std::string_view operation,
                                                                   std::string_view key) {
  auto handle = OpArgs(operation, args).integer(key, 1, INT64_MAX);
  if (!handle) return std::unexpected(handle.error());
  auto it = items_.find(*handle);
  if (it == items_.end() || it->second.page != page)
    return std::unexpected(op_failure("no menu item with handle " + std::to_string(*handle)));
  return &it->second;
}

// Climbs from a submenu to the item that opens it and on to the menu holding that item. If menu 1
// holds item 2 and item 2 opens menu 3, root_of(3) is 1. A menu whose item is in no menu yet is
// its own root. The loop gives up after 64 steps.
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
  // With menu 1 holding item 2, which opens menu 3, the root is 1 and menu 3 is at level 2. The
  // at() calls rely on root_of() having just followed the same links.
  const Handle root = root_of(menu);
  std::size_t level = 1;
  while (menu != root) {
    menu = items_.at(menus_.at(menu).owner_item).parent;
    ++level;
  }
  return level;
}

// How many menus the longest chain of submenus from `menu` down holds, the
// menu itself included.
std::size_t PageMenus::depth_below(Handle menu) const {
  auto it = menus_.find(menu);
  if (it == menus_.end()) return 0;
  std::size_t deepest = 0;
  for (Handle item : it->second.items) {
    auto found = items_.find(item);
    if (found != items_.end() && found->second.submenu != 0)
      deepest = std::max(deepest, depth_below(found->second.submenu));
  }
  // A menu without submenus gives 1, and an unknown handle gives 0 above.
  return 1 + deepest;
}

// Returns the error when hanging `submenu` below `menu` is not allowed, and nothing when it is. It
// must run before the link is made, because contains() and depth_below() would not end on a cycle.
std::optional<bridge::Error> PageMenus::hanging_refused(Handle submenu, Handle menu,
                                                        std::string_view operation) const {
  if (contains(submenu, menu)) return op_failure(std::string(operation) + ": a menu cannot hold itself");
  // Adds the levels down to the holding menu to the longest chain that would hang below it. With a
  // limit of 3, a menu at level 2 can take a submenu without further submenus (2 + 1) but not one
  // that has its own (2 + 2).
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
    // An item in no menu is not shown anywhere, so there is nothing to redraw.
    if (item->second.parent == 0) return;
    menu = item->second.parent;
  }
  const Handle root = root_of(menu);
  for (const auto& [label, shown] : bars_) {
    // Bars are recorded by their top menu, so a change deep in a submenu has to be traced to its
    // root first. The bar is then sent whole, and several windows may show the same root.
    if (shown.second != root) continue;
    if (auto data = snapshot(shown.first, root)) display_.show_bar(label, &*data);
  }
  if (observer_) observer_(root);
}

// Copies an item and, for a submenu, all rows below it. at() throws on an unknown handle, so an
// item must be off its menu's list before it is erased.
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

// Gives nothing for a menu that has gone or belongs to another page.
std::optional<MenuSnapshot> PageMenus::snapshot(const PageId& page, Handle menu) const {
  auto it = menus_.find(menu);
  if (it == menus_.end() || it->second.page != page) return std::nullopt;
  MenuSnapshot out{menu, {}};
  for (Handle item : it->second.items) out.rows.push_back(row(item));
  return out;
}

// An absent id or accelerator is written as null, and an item of kind submenu whose menu has been
// closed reports 0 as its submenu.
json PageMenus::describe(Handle handle) const {
  const Item& item = items_.at(handle);
  json out = {{"rid", handle},
              {"kind", kind_name(item.kind)},
              {"id", item.id ? json(*item.id) : json(nullptr)},
              {"text", item.text},
              {"enabled", item.enabled},
              {"checked", item.checked},
              {"accelerator", item.accelerator ? json(accelerator_text(*item.accelerator)) : json(nullptr)}};
  if (item.kind == MenuItemKind::Submenu) out["submenu"] = item.submenu;
  return out;
}

// Makes one item from its description without putting it into a menu. `into` is the menu that
// menu.create will add it to, or 0 for a loose item. All checks come before issue(), so a refused
// description leaves no handle and no link behind.
bridge::Answer PageMenus::new_item(const PageId& page, const json& spec, std::string_view operation,
                                   Handle into) {
  OpArgs read(operation, spec);
  Item item;
  item.page = page;
  auto kind = read.optional_text("kind");
  if (!kind) return std::unexpected(kind.error());
  const std::string kind_text = kind->value_or("normal");
  if (kind_text == "normal") item.kind = MenuItemKind::Normal;
  else if (kind_text == "check") item.kind = MenuItemKind::Check;
  else if (kind_text == "separator") item.kind = MenuItemKind::Separator;
  else if (kind_text == "submenu") item.kind = MenuItemKind::Submenu;
  else return std::unexpected(read.error("expected normal, check, separator or submenu for key", "kind"));

  auto id = read.optional_text("id");
  if (!id) return std::unexpected(id.error());
  item.id = std::move(*id);
  // A separator's text is not read at all, so a page may leave it out.
  if (item.kind != MenuItemKind::Separator) {
    auto text = read.text("text");
    if (!text) return std::unexpected(text.error());
    if (text->size() > limits_.max_text_bytes) return std::unexpected(read.error("text too long for key", "text"));
    item.text = std::move(*text);
  }
  auto enabled = read.optional_flag("enabled");
  if (!enabled) return std::unexpected(enabled.error());
  item.enabled = enabled->value_or(true);
  auto checked = read.optional_flag("checked");
  if (!checked) return std::unexpected(checked.error());
  // A wrong type for "checked" is an error for every kind, but only a check item keeps the mark.
  item.checked = item.kind == MenuItemKind::Check && checked->value_or(false);
  auto accelerator = read.optional_text("accelerator");
  if (!accelerator) return std::unexpected(accelerator.error());
  if (*accelerator) {
    item.accelerator = parse_accelerator(**accelerator);
    if (!item.accelerator) return std::unexpected(read.error("expected an accelerator such as Ctrl+K for key", "accelerator"));
  }
  if (read.member("icon") != nullptr && !read.member("icon")->is_null()) {
    auto icon = read.integer("icon", 1, INT64_MAX);
    if (!icon) return std::unexpected(icon.error());
    const RgbaImage* image = images_.find(page, *icon);
    if (image == nullptr) return std::unexpected(op_failure("no image with handle " + std::to_string(*icon)));
    if (image->width > limits_.max_icon_side || image->height > limits_.max_icon_side)
      return std::unexpected(op_failure("menu icons are at most 256 pixels on a side"));
    // The item takes the image itself, not its handle.
    item.icon = *image;
  }
  Handle submenu = 0;
  if (item.kind == MenuItemKind::Submenu) {
    auto sub = menu_arg(page, spec, operation, "submenu");
    if (!sub) return std::unexpected(sub.error());
    // A menu hangs from one item at most; owner_item records which. This keeps the menus a tree,
    // with a single way up for root_of() to follow.
    if ((*sub)->owner_item != 0) return std::unexpected(op_failure("that menu is already a submenu"));
    // menu_arg() returns only a pointer, so the handle is found by comparing addresses.
    for (const auto& [h, m] : menus_)
      if (&m == *sub) submenu = h;
    // menu.create's own menu has its handle already, and a page can tell
    // which it will be.
    if (into != 0)
      if (auto refused = hanging_refused(submenu, into, operation)) return std::unexpected(*refused);
  }
  // Checked for each item, so a long "items" list in menu.create stops at the limit part of the
  // way through.
  if (count(page) >= limits_.max_objects_per_page)
    return std::unexpected(op_failure(std::string(operation) + ": too many menus and items; close some first"));
  const Handle handle = issue(page, "menu item");
  item.submenu = submenu;
  // Sets the submenu's end of the link; the item's end was set on the line before. erase_item()
  // and erase_menu() clear the opposite end when one of the two goes.
  if (submenu != 0) menus_.at(submenu).owner_item = handle;
  items_.emplace(handle, std::move(item));
  return json{{"rid", handle}};
}

// Moves an item into a menu, taking it out of the menu that holds it now. The caller has already
// checked that both belong to the page.
bridge::Answer PageMenus::place(const PageId& page, Handle menu, Handle item, std::optional<std::size_t> position,
                                std::string_view operation) {
  (void)page;
  Item& entry = items_.at(item);
  // Checked before detaching, so a refused move leaves the item where it was. It is needed here
  // even though the item exists, since a loose submenu item was never tested against a place in a
  // tree.
  if (entry.submenu != 0)
    if (auto refused = hanging_refused(entry.submenu, menu, operation)) return std::unexpected(*refused);
  if (entry.parent != 0) detach(item);
  auto& list = menus_.at(menu).items;
  // The position counts in the list after the item was taken out, and anything past the end means
  // the end. In A, B, C, inserting A at 2 first leaves B, C and then gives B, C, A.
  const std::size_t at = std::min(position.value_or(list.size()), list.size());
  list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), item);
  entry.parent = menu;
  changed(menu);
  return nullptr;
}

void PageMenus::detach(Handle item) {
  Item& entry = items_.at(item);
  if (entry.parent == 0) return;
  const Handle parent = entry.parent;
  auto& list = menus_.at(parent).items;
  std::erase(list, item);
  entry.parent = 0;
  // Passes the old parent, not the item: the item's parent is 0 by now, and changed() would return
  // without redrawing.
  changed(parent);
}

bridge::Answer PageMenus::call(std::string_view name, const PageId& page, std::string_view window_label,
                               const json& args) {
  // Compared by the part after the kind; errors name the operation in full.
  const std::string_view operation = short_name(name);
  OpArgs read(name, args);
  // Finds the handle of a Menu or Item by its address in the maps. The comparison is made on void
  // pointers so that one lambda serves both types; 0 means neither map holds it.
  const auto handle_of = [this](const auto* object) {
    for (const auto& [h, m] : menus_) if (&m == static_cast<const void*>(object)) return h;
    for (const auto& [h, i] : items_) if (&i == static_cast<const void*>(object)) return h;
    return Handle{0};
  };

  if (operation == "create") {
    const json* specs = read.member("items");
    if (specs != nullptr && !specs->is_null() && !specs->is_array())
      return std::unexpected(read.error("expected an array for key", "items"));
    if (count(page) >= limits_.max_objects_per_page)
      return std::unexpected(op_failure("menu.create: too many menus and items; close some first"));
    // The menu is stored before its items are made, because new_item() needs its handle to check
    // submenus against it.
    const Handle menu = issue(page, "menu");
    menus_.emplace(menu, Menu{page, {}, 0});
    if (specs != nullptr && specs->is_array()) {
      for (const json& spec : *specs) {
        auto made = new_item(page, spec, name, menu);
        if (!made) {
          erase_menu(menu);
          return std::unexpected(made.error());
        }
        const Handle item = (*made)["rid"].get<Handle>();
        // Links the item directly instead of through place(): new_item() has already checked the
        // nesting, and the new menu is not on display, so no redraw is needed.
        menus_.at(menu).items.push_back(item);
        items_.at(item).parent = menu;
      }
    }
    return json{{"rid", menu}};
  }
  if (operation == "create_item") return new_item(page, args, name);

  if (operation == "append" || operation == "prepend" || operation == "insert") {
    auto menu = menu_arg(page, args, name, "rid");
    if (!menu) return std::unexpected(menu.error());
    auto item = item_arg(page, args, name, "item");
    if (!item) return std::unexpected(item.error());
    std::optional<std::size_t> position;
    // "append" leaves the position empty, which place() takes as the end of the list.
    if (operation == "prepend") position = 0;
    if (operation == "insert") {
      auto at = read.integer("position", 0, 100000);
      if (!at) return std::unexpected(at.error());
      position = static_cast<std::size_t>(*at);
    }
    return place(page, handle_of(*menu), handle_of(*item), position, name);
  }
  if (operation == "remove" || operation == "remove_at") {
    auto menu = menu_arg(page, args, name, "rid");
    if (!menu) return std::unexpected(menu.error());
    Handle item = 0;
    if (operation == "remove") {
      auto found = item_arg(page, args, name, "item");
      if (!found) return std::unexpected(found.error());
      item = handle_of(*found);
      // Without this check, detach() would take the item out of whichever menu does hold it.
      if ((*found)->parent != handle_of(*menu)) return std::unexpected(op_failure("the item is not in that menu"));
    } else {
      auto at = read.integer("position", 0, 100000);
      if (!at) return std::unexpected(at.error());
      // Unlike "insert", which moves a position past the end back to the end, removal refuses one.
      if (static_cast<std::size_t>(*at) >= (*menu)->items.size())
        return std::unexpected(op_failure("no item at that position"));
      item = (*menu)->items[static_cast<std::size_t>(*at)];
    }
    // The item only leaves the menu. It keeps its handle and can be placed again, which is why the
    // handle is returned.
    detach(item);
    return json{{"rid", item}};
  }
  if (operation == "items") {
    auto menu = menu_arg(page, args, name, "rid");
    if (!menu) return std::unexpected(menu.error());
    json list = json::array();
    for (Handle item : (*menu)->items) list.push_back(describe(item));
    return list;
  }
  if (operation == "popup" || operation == "set_as_window_menu" || operation == "set_as_app_menu") {
    const json* rid = read.member("rid");
    // Only an explicit null removes the bar. A missing "rid" goes on to menu_arg() and is reported
    // as a missing key, and so is null for "popup".
    if (operation != "popup" && rid != nullptr && rid->is_null()) {
      // null takes the page's bar off its window; another page's bar stays.
      auto it = bars_.find(window_label);
      if (it == bars_.end() || it->second.first != page) return nullptr;
      bars_.erase(it);
      display_.show_bar(window_label, nullptr);
      return nullptr;
    }
    auto menu = menu_arg(page, args, name, "rid");
    if (!menu) return std::unexpected(menu.error());
    // Bars and popups take top menus only, which is also what changed() compares bars against.
    if ((*menu)->owner_item != 0) return std::unexpected(op_failure("a submenu is shown through its item"));
    const Handle root = handle_of(*menu);
    // Always holds a value here, since menu_arg() has just found this menu for this page.
    auto data = snapshot(page, root);
    if (operation == "popup") {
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
    } else {
      // The page's own window only: a page does not dress other windows.
      bars_.insert_or_assign(std::string(window_label), std::make_pair(page, root));
      // The window's entry in bars_ is already written at this point, so later changes to the menu
      // reach this bar through changed(). A bar set earlier for the same window is replaced.
      display_.show_bar(window_label, &*data);
    }
    return nullptr;
  }
  // Reading and changing one item.
  auto item = item_arg(page, args, name, "rid");
  if (!item) return std::unexpected(item.error());
  Item& entry = **item;
  const Handle handle = handle_of(&entry);
  // The three reads return here, so they do not reach the redraw at the end.
  if (operation == "item_text") return entry.text;
  if (operation == "item_enabled") return entry.enabled;
  if (operation == "item_checked") return entry.checked;
  if (operation == "set_item_text") {
    auto text = read.text("text");
    if (!text) return std::unexpected(text.error());
    if (text->size() > limits_.max_text_bytes) return std::unexpected(read.error("text too long for key", "text"));
    entry.text = std::move(*text);
  } else if (operation == "set_item_enabled" || operation == "set_item_checked") {
    const std::string_view key = operation == "set_item_enabled" ? "enabled" : "checked";
    auto flag = read.optional_flag(key);
    if (!flag) return std::unexpected(flag.error());
    // The flag is read as optional but required here, so a missing or null value is an error
    // instead of meaning false.
    if (!*flag) return std::unexpected(read.error("missing required key", key));
    if (operation == "set_item_enabled") entry.enabled = **flag;
    else if (entry.kind != MenuItemKind::Check) return std::unexpected(op_failure("only a check item has a check mark"));
    else entry.checked = **flag;
  } else if (operation == "set_item_accelerator") {
    auto text = read.optional_text("accelerator");
    if (!text) return std::unexpected(text.error());
    // Null or a missing key takes the accelerator away. Text that does not parse returns an error
    // below and leaves the old one in place.
    if (!*text) {
      entry.accelerator.reset();
    } else {
      auto parsed = parse_accelerator(**text);
      if (!parsed) return std::unexpected(read.error("expected an accelerator such as Ctrl+K for key", "accelerator"));
      entry.accelerator = std::move(*parsed);
    }
  } else if (operation == "set_item_icon") {
    const json* icon = read.member("icon");
    if (icon == nullptr || icon->is_null()) {
      entry.icon.reset();
    } else {
      auto rid = read.integer("icon", 1, INT64_MAX);
      if (!rid) return std::unexpected(rid.error());
      const RgbaImage* image = images_.find(page, *rid);
      if (image == nullptr) return std::unexpected(op_failure("no image with handle " + std::to_string(*rid)));
      if (image->width > limits_.max_icon_side || image->height > limits_.max_icon_side)
        return std::unexpected(op_failure("menu icons are at most 256 pixels on a side"));
      entry.icon = *image;
    }
  } else {
    return std::unexpected(bridge::Error{bridge::ErrorKind::UnknownCommand,
                                         "Command menu." + std::string(name) + " not found"});
  }
  // Reached only after a successful change; each refusal above returns with the item as it was.
  changed(handle);
  return nullptr;
}

// Called with the handle of a chosen row. The item may have been closed or disabled since the row
// was drawn, so both are checked again, and separators and submenu items never count as chosen.
void PageMenus::activated(Handle handle) {
  auto it = items_.find(handle);
  if (it == items_.end()) return;
  Item& item = it->second;
  if (!item.enabled || item.kind == MenuItemKind::Separator || item.kind == MenuItemKind::Submenu) return;
  if (item.kind == MenuItemKind::Check) {
    // Flipped before the event is sent, so the page hears the new state: an unchecked item reports
    // true.
    item.checked = !item.checked;
    changed(handle);
  }
  if (events_)
    events_(item.page, kMenuItemEvent,
            json{{"item", handle}, {"id", item.id ? json(*item.id) : json(nullptr)}, {"checked", item.checked}});
}

void PageMenus::erase_item(Handle handle) {
  auto it = items_.find(handle);
  if (it == items_.end()) return;
  // Must come before the erase below, because detach() redraws the parent and row() would throw on
  // a listed item that no longer exists.
  if (it->second.parent != 0) detach(handle);
  if (it->second.submenu != 0) {
    auto sub = menus_.find(it->second.submenu);
    // Frees the submenu to hang from another item; otherwise it would still be refused as already
    // a submenu.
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
      // Cleared before the redraw, so the item that opened this menu is drawn without rows below
      // it. That item stays in its own menu.
      owner->second.submenu = 0;
      changed(owner->first);
    }
  }
  for (auto bar = bars_.begin(); bar != bars_.end();) {
    // Takes the bar off each window that shows this menu as its top menu. erase() returns the next
    // entry, so the loop steps forward only when it keeps one.
    if (bar->second.second == handle) {
      display_.show_bar(bar->first, nullptr);
      bar = bars_.erase(bar);
    } else {
      ++bar;
    }
  }
  menus_.erase(handle);
  // Told after the erase, so an observer that asks for a snapshot of this handle gets nothing.
  if (observer_) observer_(handle);
}

// Closes either kind of object. Handles are unique across kinds, so at most one of the two lookups
// can match. Returns false for an unknown handle or another page's, including one that is already
// closed.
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

void PageMenus::release_page(const PageId& page) {
  for (auto bar = bars_.begin(); bar != bars_.end();) {
    if (bar->second.first == page) {
      display_.show_bar(bar->first, nullptr);
      bar = bars_.erase(bar);
    } else {
      ++bar;
    }
  }
  // Erases the page's menus and items without unlinking them one by one. Links are only made
  // between objects of one page, so nothing that remains can point at them, and no redraw is
  // needed once its bars are gone.
  std::vector<Handle> menus;
  for (const auto& [h, m] : menus_) if (m.page == page) menus.push_back(h);
  for (Handle h : menus) menus_.erase(h);
  std::erase_if(items_, [page](const auto& entry) { return entry.second.page == page; });
  // The observer runs last, when all of the page's menus and items are gone, and not in the middle
  // of the removal.
  if (observer_) for (Handle h : menus) observer_(h);
}

}  // namespace velquor::desktop

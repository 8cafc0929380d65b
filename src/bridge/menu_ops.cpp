// Menus: built and changed by pages, popped up at the pointer or shown as
// the calling window's menu bar. The arguments are read here; the work is
// desktop::PageMenus'.
#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

#include "bridge/args.hpp"
#include "bridge/kinds.hpp"
#include "bridge/operation_targets.hpp"
#include "desktop/menus.hpp"

namespace velquor::bridge {
namespace {

using nlohmann::json;
using desktop::Handle;
using desktop::MenuItemKind;

// Positions a page may name; far past any menu the page bound allows.
constexpr std::int64_t kMaxPosition = 100000;

// Read in both directions: item_spec finds the kind for a page's word, and kind_name finds the
// word for a kind. A new kind needs its row here, or pages cannot ask for it and kind_name reports
// it as "normal".
constexpr std::array<std::pair<std::string_view, MenuItemKind>, 4> kKinds{{
    {"normal", MenuItemKind::Normal},
    {"check", MenuItemKind::Check},
    {"separator", MenuItemKind::Separator},
    {"submenu", MenuItemKind::Submenu},
}};

// The view points at a string literal in the table, so it stays valid after the call.
std::string_view kind_name(MenuItemKind kind) {
  for (const auto& [name, value] : kKinds)
    if (value == kind) return name;
  return "normal";
}

// Every call of a page works on the menus of that page, whose id is its
// window's label; pop-ups and menu bars go to that window only.
struct MenuCall {
  // The first two members are references into the call and its targets, so a MenuCall must not be
  // kept after the operation returns.
  desktop::PageMenus& menus;
  const std::string& page;
  Args read;
};

// The first step of each menu operation: it turns a missing menu model into an error, so the code
// after it can use `menus` without a null check.
std::expected<MenuCall, Error> begin(OperationCall& call) {
  if (call.targets.menus == nullptr) return std::unexpected(not_installed("menu"));
  return MenuCall{*call.targets.menus, call.caller.window_label, call.arguments()};
}

// The range starts at 1, which leaves 0 free to mean "no image" in optional_handle. A page
// therefore cannot name handle 0 itself.
std::expected<Handle, Error> handle(const Args& read, std::string_view key) {
  auto value = read.integer(key, 1, INT64_MAX);
  if (!value) return std::unexpected(value.error());
  return static_cast<Handle>(*value);
}

std::expected<std::string, Error> item_text(const Args& read, std::size_t max_bytes) {
  auto text = read.text("text");
  if (!text) return std::unexpected(text.error());
  // The bound counts bytes, not characters: "é" takes two in UTF-8. Text of exactly max_bytes is
  // accepted.
  if (text->size() > max_bytes) return std::unexpected(read.error("text too long for key", "text"));
  return text;
}

// An accelerator key: absent or null is none.
std::expected<std::optional<desktop::Accelerator>, Error> accelerator(const Args& read) {
  // The result has two layers: the outer one holds an error, the inner one is empty when no
  // accelerator was given. Callers must test the outer layer before they look at the inner one.
  auto text = read.optional_text("accelerator");
  if (!text) return std::unexpected(text.error());
  if (!*text) return std::nullopt;
  auto parsed = desktop::parse_accelerator(**text);
  if (!parsed) return std::unexpected(read.error("expected an accelerator such as Ctrl+K for key", "accelerator"));
  return parsed;
}

// An image handle, or 0 when the key is absent or null.
std::expected<Handle, Error> optional_handle(const Args& read, std::string_view key) {
  const json* value = read.member(key);
  // Absent and null are sorted out before handle is called, because handle requires a number of at
  // least 1. An icon given as the number 0 is thus an error and not a way to say "none".
  if (value == nullptr || value->is_null()) return Handle{0};
  return handle(read, key);
}

// One item as a page describes it, in create_item's arguments or in
// create's "items"; errors name `read`'s operation.
std::expected<desktop::ItemSpec, Error> item_spec(const Args& read, const desktop::MenuLimits& limits) {
  // Keys are read one by one and the first wrong one ends the reading, so a page with several
  // mistakes hears about the earliest in this order.
  desktop::ItemSpec spec;
  auto kind = read.optional_text("kind");
  if (!kind) return std::unexpected(kind.error());
  // An item described without a kind is a normal one. An unknown word is refused below rather than
  // treated as normal.
  const std::string kind_text = kind->value_or("normal");
  const auto* known = std::find_if(kKinds.begin(), kKinds.end(),
                                   [&](const auto& entry) { return entry.first == kind_text; });
  if (known == kKinds.end())
    return std::unexpected(read.error("expected normal, check, separator or submenu for key", "kind"));
  spec.kind = known->second;
  auto id = read.optional_text("id");
  if (!id) return std::unexpected(id.error());
  spec.id = std::move(*id);
  // A separator needs no text, and a "text" key sent with one is not looked at. For the other
  // kinds the text is required.
  if (spec.kind != MenuItemKind::Separator) {
    auto text = item_text(read, limits.max_text_bytes);
    if (!text) return std::unexpected(text.error());
    spec.text = std::move(*text);
  }
  auto enabled = read.optional_flag("enabled");
  if (!enabled) return std::unexpected(enabled.error());
  // Defaults differ on purpose of use: an item is enabled unless the page says otherwise, and
  // unchecked unless it says so. Both flags are read for every kind, not just for check items.
  spec.enabled = enabled->value_or(true);
  auto checked = read.optional_flag("checked");
  if (!checked) return std::unexpected(checked.error());
  spec.checked = checked->value_or(false);
  auto keys = accelerator(read);
  if (!keys) return std::unexpected(keys.error());
  spec.accelerator = std::move(*keys);
  auto icon = optional_handle(read, "icon");
  if (!icon) return std::unexpected(icon.error());
  spec.icon = *icon;
  // The submenu must exist as a handle before the item that opens it is described. For other kinds
  // a "submenu" key is ignored.
  if (spec.kind == MenuItemKind::Submenu) {
    auto submenu = handle(read, "submenu");
    if (!submenu) return std::unexpected(submenu.error());
    spec.submenu = *submenu;
  }
  return spec;
}

// "id" and "accelerator" are present in each answer, null when there is none, but "submenu" is
// added only when the item has one. Pages must test for that key's presence. The accelerator goes
// out as text again, not in its parsed form.
json facts_json(const desktop::ItemFacts& facts) {
  json out = {{"rid", facts.item},
              {"kind", kind_name(facts.kind)},
              {"id", facts.id ? json(*facts.id) : json(nullptr)},
              {"text", facts.text},
              {"enabled", facts.enabled},
              {"checked", facts.checked},
              {"accelerator", facts.accelerator ? json(desktop::accelerator_text(*facts.accelerator)) : json(nullptr)}};
  if (facts.submenu) out["submenu"] = *facts.submenu;
  return out;
}

Answer handle_answer(const std::expected<Handle, Error>& made) {
  if (!made) return std::unexpected(made.error());
  return json{{"rid", *made}};
}

// Turns a model result without a value into an answer: null on success, the model's error
// otherwise.
Answer done(const std::expected<void, Error>& result) {
  if (!result) return std::unexpected(result.error());
  return nullptr;
}

// "items" may be absent, null or an array, and the first two make an empty list. The entries are
// read in full before the model is called, so a wrong entry fails the call with no menu made.
Answer create(OperationCall& call) {
  auto c = begin(call);
  if (!c) return std::unexpected(c.error());
  const json* specs = c->read.member("items");
  if (specs != nullptr && !specs->is_null() && !specs->is_array())
    return std::unexpected(c->read.error("expected an array for key", "items"));
  std::vector<desktop::ItemSpec> items;
  if (specs != nullptr && specs->is_array()) {
    // More items than the page may hold are refused by the model; reading
    // stops there rather than at the end of a long list.
    for (const json& entry : *specs) {
      // The test uses > and not >=, so one item beyond the limit is still read and the model sees
      // that there are too many. With a limit of 3 and a list of 10, four entries are read, then
      // the loop stops and create gets four. Stopping at three would quietly drop the rest.
      if (items.size() > c->menus.limits().max_objects_per_page) break;
      // Each entry gets its own Args under the call's name, so item_spec reads it just as it reads
      // create_item's arguments.
      auto spec = item_spec(Args(call.name, entry), c->menus.limits());
      if (!spec) return std::unexpected(spec.error());
      items.push_back(std::move(*spec));
    }
  }
  return handle_answer(c->menus.create(c->page, std::move(items)));
}

Answer create_item(OperationCall& call) {
  auto c = begin(call);
  if (!c) return std::unexpected(c.error());
  auto spec = item_spec(c->read, c->menus.limits());
  if (!spec) return std::unexpected(spec.error());
  return handle_answer(c->menus.create_item(c->page, std::move(*spec)));
}

// Where append, prepend and insert put the item.
enum class Place { AtEnd, AtFront, AtPosition };

// The menu "rid", the item "item", and for AtPosition the "position".
Answer place(OperationCall& call, Place where) {
  // Shared by append, prepend and insert, so that the three check the menu and then the item in
  // the same order and with the same errors.
  auto c = begin(call);
  if (!c) return std::unexpected(c.error());
  auto menu = handle(c->read, "rid");
  if (!menu) return std::unexpected(menu.error());
  auto item = handle(c->read, "item");
  if (!item) return std::unexpected(item.error());
  switch (where) {
    case Place::AtEnd: return done(c->menus.append(c->page, *menu, *item));
    case Place::AtFront: return done(c->menus.prepend(c->page, *menu, *item));
    case Place::AtPosition: break;
  }
  // Reached only for AtPosition; append and prepend have returned by now and do not look at a
  // "position" key. Positions count from 0, and the cast is sound because negative values have
  // been refused.
  auto position = c->read.integer("position", 0, kMaxPosition);
  if (!position) return std::unexpected(position.error());
  return done(c->menus.insert(c->page, *menu, *item, static_cast<std::size_t>(*position)));
}
Answer append(OperationCall& call) { return place(call, Place::AtEnd); }
Answer prepend(OperationCall& call) { return place(call, Place::AtFront); }
Answer insert(OperationCall& call) { return place(call, Place::AtPosition); }

Answer remove(OperationCall& call) {
  auto c = begin(call);
  if (!c) return std::unexpected(c.error());
  auto menu = handle(c->read, "rid");
  if (!menu) return std::unexpected(menu.error());
  auto item = handle(c->read, "item");
  if (!item) return std::unexpected(item.error());
  // Unlike append and insert, which answer null, the removing operations answer with the handle
  // the model returns.
  return handle_answer(c->menus.remove(c->page, *menu, *item));
}

// The page names a place and not an item here, so the "rid" in the answer is what tells it which
// handle the model returned.
Answer remove_at(OperationCall& call) {
  auto c = begin(call);
  if (!c) return std::unexpected(c.error());
  auto menu = handle(c->read, "rid");
  if (!menu) return std::unexpected(menu.error());
  auto position = c->read.integer("position", 0, kMaxPosition);
  if (!position) return std::unexpected(position.error());
  return handle_answer(c->menus.remove_at(c->page, *menu, static_cast<std::size_t>(*position)));
}

Answer items(OperationCall& call) {
  auto c = begin(call);
  if (!c) return std::unexpected(c.error());
  auto menu = handle(c->read, "rid");
  if (!menu) return std::unexpected(menu.error());
  auto facts = c->menus.items(c->page, *menu);
  if (!facts) return std::unexpected(facts.error());
  // Started as an array so that a menu without items answers [] and not null.
  json list = json::array();
  for (const desktop::ItemFacts& item : *facts) list.push_back(facts_json(item));
  return list;
}

Answer popup(OperationCall& call) {
  auto c = begin(call);
  if (!c) return std::unexpected(c.error());
  auto menu = handle(c->read, "rid");
  if (!menu) return std::unexpected(menu.error());
  // The label is passed twice, once as the page that owns the menu and once as the window to show
  // it in. Here they are the same string.
  return done(c->menus.popup(c->page, call.caller.window_label, *menu));
}

// set_as_window_menu and set_as_app_menu: a null "rid" takes the page's bar
// off its window.
Answer show_as_bar(OperationCall& call) {
  auto c = begin(call);
  if (!c) return std::unexpected(c.error());
  const json* rid = c->read.member("rid");
  // Only an explicit null takes the bar off. When "rid" is absent the pointer itself is null, and
  // the call goes on to handle, which demands the key. A forgotten key therefore does not remove a
  // bar.
  if (rid != nullptr && rid->is_null()) return done(c->menus.show_as_bar(c->page, call.caller.window_label, std::nullopt));
  auto menu = handle(c->read, "rid");
  if (!menu) return std::unexpected(menu.error());
  return done(c->menus.show_as_bar(c->page, call.caller.window_label, *menu));
}

// Reading one item's fact ("rid" is the item).
template <typename Read>
Answer read_item(OperationCall& call, Read read) {
  auto c = begin(call);
  if (!c) return std::unexpected(c.error());
  auto item = handle(c->read, "rid");
  if (!item) return std::unexpected(item.error());
  auto facts = c->menus.item(c->page, *item);
  if (!facts) return std::unexpected(facts.error());
  // `read` picks one field and returns it by value, so nothing in the answer refers to the local
  // `facts`.
  return json(read(*facts));
}
Answer get_item_text(OperationCall& call) {
  return read_item(call, [](const desktop::ItemFacts& f) { return f.text; });
}
Answer get_item_enabled(OperationCall& call) {
  return read_item(call, [](const desktop::ItemFacts& f) { return f.enabled; });
}
// The item's kind is not consulted: the flag is answered as the model holds it, for items of other
// kinds too.
Answer get_item_checked(OperationCall& call) {
  return read_item(call, [](const desktop::ItemFacts& f) { return f.checked; });
}

// Changing one item ("rid" is the item): `change` reads the new value and
// hands it to the model. An item that is not the page's is named before
// anything wrong with the value.
template <typename Change>
Answer change_item(OperationCall& call, Change change) {
  auto c = begin(call);
  if (!c) return std::unexpected(c.error());
  auto item = handle(c->read, "rid");
  if (!item) return std::unexpected(item.error());
  // Looked up only for its error; the facts are not used. This is what puts an unknown item ahead
  // of a bad value in the errors.
  if (auto known = c->menus.item(c->page, *item); !known) return std::unexpected(known.error());
  return done(change(*c, *item));
}

Answer set_item_text(OperationCall& call) {
  // The return type is spelled out because the lambda returns both std::unexpected and the model's
  // std::expected, from which no single type could be deduced. The other setters do the same.
  return change_item(call, [](MenuCall& c, Handle item) -> std::expected<void, Error> {
    auto text = item_text(c.read, c.menus.limits().max_text_bytes);
    if (!text) return std::unexpected(text.error());
    return c.menus.set_item_text(c.page, item, std::move(*text));
  });
}
Answer set_item_enabled(OperationCall& call) {
  return change_item(call, [](MenuCall& c, Handle item) -> std::expected<void, Error> {
    // The flag is required here, while item_spec has a default for it: a change without a new
    // value would mean nothing.
    auto flag = c.read.flag("enabled");
    if (!flag) return std::unexpected(flag.error());
    return c.menus.set_item_enabled(c.page, item, *flag);
  });
}
Answer set_item_checked(OperationCall& call) {
  return change_item(call, [](MenuCall& c, Handle item) -> std::expected<void, Error> {
    auto flag = c.read.flag("checked");
    if (!flag) return std::unexpected(flag.error());
    return c.menus.set_item_checked(c.page, item, *flag);
  });
}
Answer set_item_accelerator(OperationCall& call) {
  return change_item(call, [](MenuCall& c, Handle item) -> std::expected<void, Error> {
    // An absent or null accelerator is not an error; it reaches the model as an empty optional.
    auto keys = accelerator(c.read);
    if (!keys) return std::unexpected(keys.error());
    return c.menus.set_item_accelerator(c.page, item, std::move(*keys));
  });
}
Answer set_item_icon(OperationCall& call) {
  return change_item(call, [](MenuCall& c, Handle item) -> std::expected<void, Error> {
    // An absent or null icon reaches the model as handle 0, the same value item_spec stores for an
    // item without an icon.
    auto icon = optional_handle(c.read, "icon");
    if (!icon) return std::unexpected(icon.error());
    return c.menus.set_item_icon(c.page, item, *icon);
  });
}

// The names are what pages call. Both menu bar operations run the same function, so they behave
// alike.
constexpr Operation kOperations[] = {
    {"menu.create", &create},
    {"menu.create_item", &create_item},
    {"menu.append", &append},
    {"menu.prepend", &prepend},
    {"menu.insert", &insert},
    {"menu.remove", &remove},
    {"menu.remove_at", &remove_at},
    {"menu.items", &items},
    {"menu.popup", &popup},
    {"menu.set_as_app_menu", &show_as_bar},
    {"menu.set_as_window_menu", &show_as_bar},
    {"menu.item_text", &get_item_text},
    {"menu.set_item_text", &set_item_text},
    {"menu.item_enabled", &get_item_enabled},
    {"menu.set_item_enabled", &set_item_enabled},
    {"menu.item_checked", &get_item_checked},
    {"menu.set_item_checked", &set_item_checked},
    {"menu.set_item_accelerator", &set_item_accelerator},
    {"menu.set_item_icon", &set_item_icon},
};

}  // namespace

// The kind is built once, on first use, from the table above; an operation left out of that table
// cannot be reached through it.
const Kind& menu_kind() {
  static const Kind kind{"menu", "allow-menus", kOperations};
  return kind;
}

}  // namespace velquor::bridge

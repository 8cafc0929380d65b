// Menus: built and changed by pages, popped up at the pointer or shown as
// the calling window's menu bar. The work is desktop::PageMenus'.
#include "bridge/kinds.hpp"
#include "bridge/operation_targets.hpp"
#include "desktop/page_menus.hpp"

namespace velquor::bridge {
namespace {

Answer run(OperationCall& call) {
  desktop::PageMenus* menus = call.targets.menus;
  if (menus == nullptr) return std::unexpected(not_installed("menu"));
  // Pop-ups and menu bars go to the caller's own window only.
  return menus->call(call.name, call.caller.window_label, call.caller.window_label,
                     call.args);
}

constexpr Operation kOperations[] = {
    {"menu.create", &run},           {"menu.create_item", &run},
    {"menu.append", &run},           {"menu.prepend", &run},
    {"menu.insert", &run},           {"menu.remove", &run},
    {"menu.remove_at", &run},        {"menu.items", &run},
    {"menu.popup", &run},            {"menu.set_as_app_menu", &run},
    {"menu.set_as_window_menu", &run}, {"menu.item_text", &run},
    {"menu.set_item_text", &run},    {"menu.item_enabled", &run},
    {"menu.set_item_enabled", &run}, {"menu.item_checked", &run},
    {"menu.set_item_checked", &run}, {"menu.set_item_accelerator", &run},
    {"menu.set_item_icon", &run},
};

}  // namespace

const Kind& menu_kind() {
  static const Kind kind{"menu", "allow-menus", kOperations};
  return kind;
}

}  // namespace velquor::bridge

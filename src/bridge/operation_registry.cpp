/*
 * Gathers the static operation tables of the fourteen kinds into one constant list, and finds an
 * operation by exact name in a map built from that list on the first lookup.
 */
#include "bridge/operation_registry.hpp"

#include <array>
#include <map>

#include "bridge/kinds.hpp"

namespace velquor::bridge {
namespace {

const std::array<const Kind*, 14>& kinds() {
  static const std::array<const Kind*, 14> all{
      &commands_kind(), &app_kind(),      &event_kind(),  &window_kind(),       &webview_kind(),
      &path_kind(),     &image_kind(),    &resource_kind(), &menu_kind(),       &tray_kind(),
      &link_kind(),     &shortcut_kind(), &notification_kind(), &opener_kind(),
  };
  return all;
}

}  // namespace

std::span<const Kind* const> operation_kinds() { return kinds(); }

const Operation* find_operation(std::string_view name) {
  static const std::map<std::string_view, const Operation*, std::less<>> by_name = [] {
    std::map<std::string_view, const Operation*, std::less<>> map;
    // emplace keeps the entry it already has, so a name listed twice would resolve to the kind
    // that comes earlier in kinds().
    for (const Kind* kind : kinds())
      for (const Operation& op : kind->operations) map.emplace(op.name, &op);
    return map;
  }();
  auto it = by_name.find(name);
  return it == by_name.end() ? nullptr : it->second;
}

}  // namespace velquor::bridge

// Further tray icons of pages. The work is desktop::PageTrays'.
#include "bridge/kinds.hpp"
#include "bridge/operation_targets.hpp"
#include "desktop/page_trays.hpp"

namespace velquor::bridge {
namespace {

// All eight tray names share this handler, so the model tells them apart by call.name and gets the
// arguments undecoded. Without a tray service even tray.find answers "plugin tray not found".
Answer run(OperationCall& call) {
  desktop::PageTrays* trays = call.targets.trays;
  if (trays == nullptr) return std::unexpected(not_installed("tray"));
  return trays->call(call.name, call.caller.window_label, call.args);
}

// No entry names a permission, so allow-tray grants them all.
constexpr Operation kOperations[] = {
    {"tray.find", &run},     {"tray.create", &run},   {"tray.remove", &run},
    {"tray.set_icon", &run}, {"tray.set_menu", &run}, {"tray.set_title", &run},
    {"tray.set_tooltip", &run}, {"tray.set_visible", &run},
};

}  // namespace

const Kind& tray_kind() {
  static const Kind kind{"tray", "allow-tray", kOperations};
  return kind;
}

}  // namespace velquor::bridge

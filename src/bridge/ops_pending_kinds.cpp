// Kinds whose desktop services this platform does not offer yet: every
// operation is registered (so the table and the reference page hold it) and
// answers "plugin {} not found", the framework's error for an integration
// that is not installed. A kind that gets its services moves into a file of
// its own (ops_<kind>.cpp) and leaves this one.
#include "bridge/kinds.hpp"

namespace velquor::bridge {
namespace {

Answer no_image(OperationCall&) { return std::unexpected(not_installed("image")); }
Answer no_menu(OperationCall&) { return std::unexpected(not_installed("menu")); }
Answer no_tray(OperationCall&) { return std::unexpected(not_installed("tray")); }
Answer no_notification(OperationCall&) { return std::unexpected(not_installed("notification")); }

constexpr Operation kImage[] = {
    {"image.from_bytes", &no_image}, {"image.from_file", &no_image}, {"image.from_pixels", &no_image},
    {"image.pixels", &no_image},     {"image.size", &no_image},
};

constexpr Operation kMenu[] = {
    {"menu.create", &no_menu},           {"menu.create_item", &no_menu},
    {"menu.append", &no_menu},           {"menu.prepend", &no_menu},
    {"menu.insert", &no_menu},           {"menu.remove", &no_menu},
    {"menu.remove_at", &no_menu},        {"menu.items", &no_menu},
    {"menu.popup", &no_menu},            {"menu.set_as_app_menu", &no_menu},
    {"menu.set_as_window_menu", &no_menu}, {"menu.item_text", &no_menu},
    {"menu.set_item_text", &no_menu},    {"menu.item_enabled", &no_menu},
    {"menu.set_item_enabled", &no_menu}, {"menu.item_checked", &no_menu},
    {"menu.set_item_checked", &no_menu}, {"menu.set_item_accelerator", &no_menu},
    {"menu.set_item_icon", &no_menu},
};

constexpr Operation kTray[] = {
    {"tray.find", &no_tray},     {"tray.create", &no_tray},      {"tray.remove", &no_tray},
    {"tray.set_icon", &no_tray}, {"tray.set_menu", &no_tray},    {"tray.set_title", &no_tray},
    {"tray.set_tooltip", &no_tray}, {"tray.set_visible", &no_tray},
};

// The permission query, the permission request and notify are granted a
// second time, by the permission for alerts.
constexpr std::string_view kAlerts = "allow-notification-alerts";
constexpr Operation kNotification[] = {
    {"notification.is_permission_granted", &no_notification, {}, kAlerts},
    {"notification.request_permission", &no_notification, {}, kAlerts},
    {"notification.notify", &no_notification, {}, kAlerts},
    {"notification.permission_state", &no_notification},
    {"notification.check_permissions", &no_notification},
    {"notification.request_permissions", &no_notification},
    {"notification.schedule", &no_notification},
    {"notification.batch", &no_notification},
    {"notification.cancel", &no_notification},
    {"notification.cancel_all", &no_notification},
    {"notification.pending", &no_notification},
    {"notification.active", &no_notification},
    {"notification.remove_active", &no_notification},
    {"notification.remove_all_active", &no_notification},
    {"notification.create_channel", &no_notification},
    {"notification.delete_channel", &no_notification},
    {"notification.list_channels", &no_notification},
    {"notification.register_action_types", &no_notification},
    {"notification.listen", &no_notification},
    {"notification.unlisten", &no_notification},
};

}  // namespace

const Kind& image_kind() {
  static const Kind kind{"image", "allow-images", kImage};
  return kind;
}
const Kind& menu_kind() {
  static const Kind kind{"menu", "allow-menus", kMenu};
  return kind;
}
const Kind& tray_kind() {
  static const Kind kind{"tray", "allow-tray", kTray};
  return kind;
}
const Kind& notification_kind() {
  static const Kind kind{"notification", "allow-notifications", kNotification};
  return kind;
}

}  // namespace velquor::bridge

#include "platform/gtk/menu_display.hpp"

#include <cstring>

#include "base/exception_barrier.hpp"

namespace velquor::platform::gtk {
namespace {

constexpr const char* kContentBox = "velquor-menu-box";

using Watch = GtkMenuDisplay::Watch;

struct Activation {
  ports::Handle item;
  std::function<void(ports::Handle)> on_activate;
  Watch display;
};

void on_item_activate(GtkMenuItem*, gpointer data) {
  const Activation* activation = &CallbackData<Activation>::of(data);
  // Later, from the loop: the menu is closed by then, and the handler may
  // rebuild or drop it without pulling it from under this signal.
  gpointer copy = CallbackData<Activation>::make(*activation);
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      +[](gpointer data) -> gboolean {
        auto* a = &CallbackData<Activation>::of(data);
        if (a->display.get() != nullptr) base::guarded("menu item", [&] { a->on_activate(a->item); });
        return G_SOURCE_REMOVE;
      },
      copy, &CallbackData<Activation>::destroy);
}

guint accelerator_key(const ports::Accelerator& accelerator) {
  const std::string& key = accelerator.key;
  if (key.size() == 1) return gdk_unicode_to_keyval(static_cast<guint32>(std::tolower(key[0])));
  static constexpr std::pair<const char*, const char*> kNames[] = {
      {"Enter", "Return"}, {"Space", "space"}, {"Escape", "Escape"}, {"Backspace", "BackSpace"},
      {"PageUp", "Page_Up"}, {"PageDown", "Page_Down"}, {"Plus", "plus"}, {"Minus", "minus"},
      {"Comma", "comma"}, {"Period", "period"}, {"Slash", "slash"}};
  for (const auto& [ours, gdk] : kNames)
    if (key == ours) return gdk_keyval_from_name(gdk);
  return gdk_keyval_from_name(key.c_str());  // F1..F24, Tab, Delete, Insert, Home, End, arrows
}

GdkModifierType accelerator_mods(const ports::Accelerator& accelerator) {
  unsigned mods = 0;
  if (accelerator.modifiers & ports::Accelerator::Ctrl) mods |= GDK_CONTROL_MASK;
  if (accelerator.modifiers & ports::Accelerator::Shift) mods |= GDK_SHIFT_MASK;
  if (accelerator.modifiers & ports::Accelerator::Alt) mods |= GDK_MOD1_MASK;
  if (accelerator.modifiers & ports::Accelerator::Super) mods |= GDK_SUPER_MASK;
  return static_cast<GdkModifierType>(mods);
}

GObjectPtr<GdkPixbuf> icon_pixbuf(const ports::RgbaImage& image) {
  GBytesPtr bytes(g_bytes_new(image.rgba.data(), image.rgba.size()));
  auto pixbuf = GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_new_from_bytes(
      bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8, image.width, image.height, image.width * 4));
  // Menus show icons at 16 pixels.
  if (pixbuf && (image.width != 16 || image.height != 16))
    pixbuf = GObjectPtr<GdkPixbuf>::adopt(
        gdk_pixbuf_scale_simple(pixbuf.get(), 16, 16, GDK_INTERP_BILINEAR));
  return pixbuf;
}

GtkWidget* build_menu_shell(GtkWidget* shell, const std::vector<ports::MenuRow>& rows,
                            const std::function<void(ports::Handle)>& on_activate, const Watch& display,
                            GtkAccelGroup* accelerators = nullptr);

GtkWidget* build_item(const ports::MenuRow& row, const std::function<void(ports::Handle)>& on_activate,
                      const Watch& display, GtkAccelGroup* accelerators) {
  if (row.kind == ports::MenuItemKind::Separator) return gtk_separator_menu_item_new();
  GtkWidget* item = row.kind == ports::MenuItemKind::Check ? gtk_check_menu_item_new() : gtk_menu_item_new();
  if (row.kind == ports::MenuItemKind::Check)
    gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), row.checked);
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
  if (row.icon) {
    if (auto pixbuf = icon_pixbuf(*row.icon))
      gtk_container_add(GTK_CONTAINER(box), gtk_image_new_from_pixbuf(pixbuf.get()));
  }
  // Texts are shown as given: no mnemonics, no markup.
  GtkWidget* label = gtk_accel_label_new(row.text.c_str());
  gtk_label_set_use_underline(GTK_LABEL(label), FALSE);
  gtk_widget_set_halign(label, GTK_ALIGN_START);
  gtk_box_pack_start(GTK_BOX(box), label, TRUE, TRUE, 0);
  if (row.accelerator)
    gtk_accel_label_set_accel(GTK_ACCEL_LABEL(label), accelerator_key(*row.accelerator),
                              accelerator_mods(*row.accelerator));
  gtk_container_add(GTK_CONTAINER(item), box);
  gtk_widget_set_sensitive(item, row.enabled);
  if (row.kind == ports::MenuItemKind::Submenu) {
    GtkWidget* submenu = gtk_menu_new();
    build_menu_shell(submenu, row.submenu, on_activate, display, accelerators);
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), submenu);
  } else {
    g_signal_connect_data(item, "activate", G_CALLBACK(on_item_activate),
                          CallbackData<Activation>::make(row.item, on_activate, display),
                          &CallbackData<Activation>::destroy_closure, GConnectFlags{});
    if (accelerators != nullptr && row.accelerator && row.enabled)
      gtk_widget_add_accelerator(item, "activate", accelerators, accelerator_key(*row.accelerator),
                                 accelerator_mods(*row.accelerator), GTK_ACCEL_VISIBLE);
  }
  return item;
}

// Builds a GTK menu from the core's data: check items, separators,
// submenus, accelerator labels and icons. With `accelerators`, the items'
// accelerators are bound there as well (a menu bar's, so that the keys work
// in its window).
GtkWidget* build_menu_shell(GtkWidget* shell, const std::vector<ports::MenuRow>& rows,
                            const std::function<void(ports::Handle)>& on_activate, const Watch& display,
                            GtkAccelGroup* accelerators) {
  for (const ports::MenuRow& row : rows)
    gtk_menu_shell_append(GTK_MENU_SHELL(shell), build_item(row, on_activate, display, accelerators));
  gtk_widget_show_all(shell);
  return shell;
}

}  // namespace

GtkMenuDisplay::GtkMenuDisplay(WindowOf window_of, OnActivate on_activate, RecentInput recent_input)
    : window_of_(std::move(window_of)), on_activate_(std::move(on_activate)), recent_input_(std::move(recent_input)) {}

GtkMenuDisplay::~GtkMenuDisplay() {
  lifeline_.end();
  if (popup_) gtk_widget_destroy(popup_.get());
  for (auto& [label, bar] : bars_) drop_bar(bar);
}

void GtkMenuDisplay::drop_bar(Bar& bar) {
  gtk_window_remove_accel_group(bar.window.get(), bar.accelerators.get());
  gtk_widget_destroy(bar.widget.get());
}

// Puts the window's content back as its only child, as the shell's window
// made it, so that nothing of a bar stays once the bar has gone.
void GtkMenuDisplay::unwrap_content(GtkWindow* window) {
  GtkWidget* box = GTK_WIDGET(g_object_get_data(G_OBJECT(window), kContentBox));
  if (box == nullptr) return;
  g_object_set_data(G_OBJECT(window), kContentBox, nullptr);
  const GListPtr children(gtk_container_get_children(GTK_CONTAINER(box)));
  GtkWidget* content = nullptr;
  for (GList* child = children.get(); child != nullptr; child = child->next)
    if (!GTK_IS_MENU_BAR(child->data)) content = GTK_WIDGET(child->data);
  // Held while it moves between containers, which would otherwise free it.
  const auto held = GObjectPtr<GtkWidget>::retain(content);
  if (held) gtk_container_remove(GTK_CONTAINER(box), content);
  gtk_container_remove(GTK_CONTAINER(window), box);
  if (held) gtk_container_add(GTK_CONTAINER(window), content);
}

ports::PopupResult GtkMenuDisplay::popup(std::string_view window_label, const ports::MenuSnapshot& menu) {
  GtkWindow* window = window_of_(window_label);
  // A pop-up grabs the pointer and the keyboard: from a hidden window (in
  // the tray) or one in the background it would grab them from whatever
  // the user is doing, and a page calling it in a loop would lock the user
  // out. So only the window the user is working in gets one, right after a
  // click or key press of theirs there.
  if (window == nullptr || !gtk_widget_get_mapped(GTK_WIDGET(window))) return ports::PopupResult::WindowNotShown;
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window));
  if (surface == nullptr) return ports::PopupResult::WindowNotShown;
  if (!gtk_window_is_active(window)) return ports::PopupResult::NotFocused;
  if (!recent_input_ || !recent_input_(window_label)) return ports::PopupResult::NoUserGesture;
  if (popup_) gtk_widget_destroy(popup_.get());
  popup_ = GObjectPtr<GtkWidget>::retain(gtk_menu_new());
  build_menu_shell(popup_.get(), menu.rows, on_activate_, lifeline_.watch());
  gtk_menu_attach_to_widget(GTK_MENU(popup_.get()), GTK_WIDGET(window), nullptr);
  // A page asks from a script, so there is no event of the user's to pop up
  // from: GTK is given one at the pointer's place over the window, which
  // positions the menu there and lets it take the pointer and keyboard.
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_window_get_display(surface)));
  double x = 0, y = 0;
  gdk_window_get_device_position_double(surface, pointer, &x, &y, nullptr);
  GdkEvent* trigger = gdk_event_new(GDK_BUTTON_PRESS);
  trigger->button.window = GDK_WINDOW(g_object_ref(surface));
  trigger->button.send_event = TRUE;
  trigger->button.time = GDK_CURRENT_TIME;
  trigger->button.x = x;
  trigger->button.y = y;
  trigger->button.button = GDK_BUTTON_SECONDARY;
  gdk_event_set_device(trigger, pointer);
  gtk_menu_popup_at_pointer(GTK_MENU(popup_.get()), trigger);
  gdk_event_free(trigger);  // also drops its reference on the window
  return ports::PopupResult::Shown;
}

void GtkMenuDisplay::show_bar(std::string_view window_label, const ports::MenuSnapshot* menu) {
  GtkWindow* window = window_of_(window_label);
  auto old = bars_.find(window_label);
  if (old != bars_.end()) {
    drop_bar(old->second);
    bars_.erase(old);
  }
  if (window == nullptr) return;
  if (menu == nullptr) {
    unwrap_content(window);
    return;
  }

  // The window's content goes into a box below the bar while it has one.
  GtkWidget* box = GTK_WIDGET(g_object_get_data(G_OBJECT(window), kContentBox));
  if (box == nullptr) {
    GtkWidget* content = gtk_bin_get_child(GTK_BIN(window));
    box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    if (content != nullptr) {
      const auto held = GObjectPtr<GtkWidget>::retain(content);
      gtk_container_remove(GTK_CONTAINER(window), content);
      gtk_box_pack_end(GTK_BOX(box), content, TRUE, TRUE, 0);
    }
    gtk_container_add(GTK_CONTAINER(window), box);
    gtk_widget_show(box);
    g_object_set_data(G_OBJECT(window), kContentBox, box);
  }
  Bar bar{GObjectPtr<GtkWidget>::retain(gtk_menu_bar_new()), GObjectPtr<GtkWindow>::retain(window),
          GObjectPtr<GtkAccelGroup>::adopt(gtk_accel_group_new())};
  gtk_window_add_accel_group(window, bar.accelerators.get());
  build_menu_shell(bar.widget.get(), menu->rows, on_activate_, lifeline_.watch(), bar.accelerators.get());
  gtk_box_pack_start(GTK_BOX(box), bar.widget.get(), FALSE, FALSE, 0);
  bars_.emplace(std::string(window_label), std::move(bar));
}

}  // namespace velquor::platform::gtk
